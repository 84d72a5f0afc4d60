#include "web/BuiltinRules.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

namespace vantrel::BuiltinRules {

namespace {

// The host tables were drawn by hand from the domains that EasyList (ad
// servers and networks), EasyPrivacy (analytics, tag managers, measurement
// and pixels) and Peter Lowe's ad and tracking server list block on their
// own, without any path. Each name is a registrable domain or one of its
// blocking subdomains; the host rules also cover every subdomain.

constexpr const char* adHostTable[] = {
    "2mdn.net", "33across.com", "360yield.com", "adblade.com", "adbrite.com", "adbutler.com", "adcolony.com",
    "addthis.com", "adform.net", "adgrx.com", "adhese.com", "adition.com", "adkernel.com", "admanmedia.com",
    "admedo.com", "admixer.net", "adnxs.com", "adocean.pl", "adotmob.com", "adform.com", "adriver.ru",
    "ads-twitter.com", "ads.linkedin.com", "ads.pinterest.com", "ads.yahoo.com", "adsafeprotected.com",
    "adsco.re", "adserver.yahoo.com", "adservice.google.com", "adskeeper.co.uk", "adsrvr.org", "adsymptotic.com",
    "adtech.de", "adtechus.com", "adtelligent.com", "adthrive.com", "advertising.com", "adzerk.net",
    "amazon-adsystem.com", "aniview.com", "aps.amazon-adsystem.com", "bidswitch.net", "bttrack.com",
    "buysellads.com", "carbonads.com", "casalemedia.com", "cedato.com", "clickadu.com", "connatix.com",
    "contextweb.com", "criteo.com", "criteo.net", "districtm.io", "doubleclick.net", "doubleverify.com",
    "dpm.demdex.net", "e-planning.net", "emxdgt.com", "exoclick.com", "exponential.com", "eyeota.net",
    "flashtalking.com", "freewheel.tv", "gumgum.com", "hilltopads.net", "improvedigital.com", "indexww.com", "inmobi.com", "innovid.com", "juicyads.com", "kargo.com",
    "lijit.com", "liadm.com", "media.net", "mgid.com", "mookie1.com", "moatads.com", "mopub.com",
    "nativo.com", "onetag-sys.com", "openx.net", "outbrain.com", "pagead2.googlesyndication.com",
    "popads.net", "popcash.net", "propellerads.com", "pubmatic.com", "pubmine.com", "revcontent.com",
    "richaudience.com", "rlcdn.com", "rubiconproject.com", "securepubads.g.doubleclick.net", "serving-sys.com",
    "sharethrough.com", "smaato.net", "smartadserver.com", "sonobi.com", "spotx.tv", "spotxchange.com",
    "springserve.com", "stackadapt.com", "taboola.com", "teads.tv", "tidaltv.com", "tremorhub.com",
    "tribalfusion.com", "triplelift.com", "trafficjunky.net", "tpc.googlesyndication.com", "undertone.com",
    "unrulymedia.com", "vidazoo.com", "yieldlab.net", "yieldmo.com", "yieldone.com", "zedo.com",
    "zemanta.com", "googleadservices.com", "googlesyndication.com", "adsystem.com", "adroll.com",
    "adnium.com", "admost.com", "adskeeper.com", "adsterra.com", "a-ads.com", "bidvertiser.com",
    "coinzilla.io", "conversantmedia.com", "dianomi.com", "engageya.com", "gourmetads.com", "infolinks.com",
    "ligatus.com", "lkqd.net", "mediavine.com", "nend.net", "plista.com", "quantcount.com", "rtbhouse.com",
    "seedtag.com", "sekindo.com", "smartclip.net", "sovrn.com", "stroeer.io", "adup-tech.com",
};

constexpr const char* trackerHostTable[] = {
    "google-analytics.com", "googletagmanager.com", "googletagservices.com", "analytics.google.com",
    "stats.g.doubleclick.net", "ssl.google-analytics.com", "scorecardresearch.com", "quantserve.com",
    "chartbeat.com", "chartbeat.net", "comscore.com", "hotjar.com", "hotjar.io", "mouseflow.com",
    "fullstory.com", "crazyegg.com", "luckyorange.com", "luckyorange.net", "clarity.ms", "mixpanel.com",
    "segment.com", "segment.io", "amplitude.com", "heap.io", "heapanalytics.com", "kissmetrics.com",
    "kissmetrics.io", "optimizely.com", "newrelic.com", "nr-data.net", "omtrdc.net", "2o7.net",
    "demdex.net", "everesttech.net", "krxd.net", "bluekai.com", "exelator.com", "agkn.com", "tapad.com",
    "bounceexchange.com", "bouncex.net", "parsely.com", "parse.ly", "statcounter.com", "histats.com",
    "clicky.com", "getclicky.com", "woopra.com", "matomo.cloud", "piwik.pro", "mc.yandex.ru", "metrika.yandex.ru", "top-fwz1.mail.ru", "counter.yadro.ru", "tns-counter.ru",
    "gemius.pl", "hit.gemius.pl", "xiti.com", "atinternet.com", "ati-host.net", "mediametrie-estat.com",
    "estat.com", "weborama.fr", "weborama.com", "eulerian.net", "eulerian.com", "at-o.net", "kameleoon.eu",
    "abtasty.com", "contentsquare.net", "contentsquare.com", "smartlook.com", "inspectlet.com",
    "sessioncam.com", "decibelinsight.net", "glassboxdigital.io", "quantummetric.com", "tealiumiq.com",
    "tiqcdn.com", "ensighten.com", "nexus.ensighten.com", "branch.io", "app-measurement.com", "adjust.com",
    "appsflyer.com", "kochava.com", "singular.net", "mparticle.com", "braze.com", "iterable.com",
    "onesignal.com", "pushwoosh.com", "pingdom.net", "rum-static.pingdom.net", "bam.nr-data.net",
    "js-agent.newrelic.com", "sentry-cdn.com", "trackjs.com", "bugsnag.com", "loggly.com",
    "connect.facebook.net", "pixel.facebook.com", "analytics.twitter.com", "static.ads-twitter.com",
    "analytics.tiktok.com", "ads.tiktok.com", "px.ads.linkedin.com", "snap.licdn.com", "sc-static.net",
    "tr.snapchat.com", "ct.pinterest.com", "bat.bing.com", "c.bing.com", "clarity.microsoft.com",
    "pixel.quantserve.com", "sb.scorecardresearch.com", "b.scorecardresearch.com", "mathtag.com",
    "adsymptotic.net", "crwdcntrl.net", "rfihub.com", "turn.com", "addthisedge.com", "sharethis.com",
    "disqusads.com", "omnitagjs.com", "permutive.com", "permutive.app", "cdn.permutive.com", "zeotap.com",
    "lotame.com", "id5-sync.com", "liveramp.com", "pippio.com", "intentiq.com", "33across.net",
    "quantcast.com", "mxpnl.com", "mxpnl.net", "cdn.mxpnl.com", "api.amplitude.com", "cdn.segment.com",
    "api.segment.io", "cdn.heapanalytics.com", "static.hotjar.com", "script.hotjar.com", "vars.hotjar.com",
    "in.hotjar.com", "cdn.mouseflow.com", "edge.fullstory.com", "rs.fullstory.com", "script.crazyegg.com",
    "d2oh4tlt9mrke9.cloudfront.net", "cdn.matomo.cloud", "stats.wp.com", "pixel.wp.com", "gravatar-analytics.com",
    "plausible.io", "simpleanalyticscdn.com", "usefathom.com", "umami.is", "gosquared.com", "mautic.net",
    "hs-analytics.net", "hs-scripts.com", "hsadspixel.net", "hubspot-analytics.com", "pardot.com",
    "pi.pardot.com", "marketo.net", "munchkin.marketo.net", "mktoresp.com", "bizible.com", "6sc.co",
    "demandbase.com", "clearbit.com", "leadfeeder.com", "lfeeder.com", "albacross.com", "snitcher.com",
};

constexpr const char* extraBlockTable[] = {
    // Header bidding and ad verification partners.
    "adnxs-simple.com", "ib.adnxs.com", "prebid.adnxs.com", "bidder.criteo.com", "static.criteo.net",
    "fastlane.rubiconproject.com", "pixel.rubiconproject.com", "hbopenbid.pubmatic.com", "ads.pubmatic.com",
    "htlb.casalemedia.com", "as-sec.casalemedia.com", "tlx.3lift.com", "eb2.3lift.com", "3lift.com",
    "ap.lijit.com", "c2shb.pubgw.yahoo.com", "hb.yahoo.net", "rtb.openx.net", "u.openx.net", "us-u.openx.net",
    "bh.contextweb.com", "onetag.com", "prebid.media.net", "contextual.media.net", "hb.adscale.de",
    "adscale.de", "ih.adscale.de", "ad.360yield.com", "ads.yieldmo.com", "btlr.sharethrough.com",
    "shb.richaudience.com", "prg.smartadserver.com", "ced.sascdn.com", "sascdn.com", "pixel.adsafeprotected.com",
    "static.adsafeprotected.com", "fw.adsafeprotected.com", "cdn.doubleverify.com", "tps.doubleverify.com",
    "rtb0.doubleverify.com", "z.moatads.com", "px.moatads.com", "geo.moatads.com", "yt.moatads.com",
    "c.amazon-adsystem.com", "s.amazon-adsystem.com", "aax.amazon-adsystem.com", "fls-na.amazon-adsystem.com",
    "ad.doubleclick.net", "cm.g.doubleclick.net", "pubads.g.doubleclick.net", "googleads.g.doubleclick.net",
    "adclick.g.doubleclick.net", "partner.googleadservices.com", "www.googletagservices.com",
    "fundingchoicesmessages.google.com", "adtrafficquality.google", "ep1.adtrafficquality.google",
    "ep2.adtrafficquality.google", "sodar.google.com",
    // Video ad servers.
    "mssl.fwmrm.net", "fwmrm.net", "v.fwmrm.net", "ads.stickyadstv.com", "stickyadstv.com",
    "vid.springserve.com", "search.spotxchange.com", "cdn.spotxcdn.com", "spotxcdn.com", "ads.adaptv.advertising.com",
    "adaptv.advertising.com", "vpaid.doubleverify.com", "vast.adswizz.com",
    "adswizz.com", "delivery-cdn-cf.adswizz.com", "synchroscript.deliveryengine.adswizz.com", "ads.avocarrot.com",
    "ads.viralize.tv", "viralize.tv", "ads.vidoomy.com", "vidoomy.com", "player.aniview.com", "ads.aniview.com",
    "cdn.teads.tv", "a.teads.tv", "t.teads.tv", "sync.teads.tv", "ads.primis.tech", "primis.tech",
    "live.primis.tech", "ads.ex.co", "ex.co", "jwpltx.com", "innovid.net",
    "rtr.innovid.com", "tremorvideo.com", "ads.tremorhub.com", "yumenetworks.com",
    // Affiliate networks.
    "awin1.com", "zenaps.com", "dwin1.com", "linksynergy.com", "click.linksynergy.com", "anrdoezrs.net",
    "dpbolvw.net", "jdoqocy.com", "kqzyfj.com", "tkqlhce.com", "commission-junction.com", "emjcd.com",
    "shareasale.com", "shareasale-analytics.com", "impactradius.com", "impact.com", "ojrq.net", "sjv.io",
    "pxf.io", "partnerize.com", "prf.hn", "tradedoubler.com", "clk.tradedoubler.com", "effiliation.com",
    "track.effiliation.com", "netaffiliation.com", "metaffiliation.com", "kelkoogroup.net", "skimlinks.com",
    "skimresources.com", "go.skimresources.com", "viglink.com", "redirect.viglink.com", "sovrn.co",
    "rakutenadvertising.io", "avantlink.com", "flexoffers.com", "admitad.com", "ad.admitad.com",
    "adtraction.com", "tradetracker.net", "daisycon.io",
    // Analytics.
    "collector.newrelic.com", "stats.pusher.com", "analytics.yahoo.com", "sp.analytics.yahoo.com",
    "ups.analytics.yahoo.com", "geo.yahoo.com", "udc.yahoo.com", "analytics.pinterest.com", "log.pinterest.com",
    "trk.pinterest.com", "tags.tiqcdn.com", "collect.tealiumiq.com", "datacloud.tealiumiq.com",
    "smetrics.adobe.com", "sstats.adobe.com", "assets.adobedtm.com", "adobedtm.com", "tags.bluekai.com",
    "stags.bluekai.com", "tags.crwdcntrl.net", "bcp.crwdcntrl.net", "ad.crwdcntrl.net", "cdn.krxd.net",
    "beacon.krxd.net", "consumer.krxd.net", "secure.quantserve.com", "rules.quantcount.com", "cdn.taboola.com",
    "trc.taboola.com", "nr.taboola.com", "widgets.outbrain.com", "log.outbrainimg.com", "tcheck.outbrainimg.com",
    "amplify.outbrain.com", "tr.outbrain.com", "static.chartbeat.com", "ping.chartbeat.net", "stats.bannersnack.com", "track.hubspot.com", "js.hs-analytics.net", "js.hsadspixel.net", "cdn.bizible.com", "cdn.bizibly.com", "j.6sc.co", "b.6sc.co", "ipv6.6sc.co", "tag.demandbase.com",
    "api.company-target.com", "company-target.com", "sc.lfeeder.com", "tr.lfeeder.com",
    // Visitor recording and error reporting.
    "cdn.logrocket.io", "r.lr-ingest.io", "lr-ingest.io", "logrocket.io", "logrocket.com", "cdn.lr-ingest.com",
    "lr-in.com", "api.smartlook.com", "rec.smartlook.com", "web-sdk.smartlook.com", "cdn.inspectlet.com",
    "hn.inspectlet.com", "c.clarity.ms", "www.clarity.ms", "m.clarity.ms", "t.contentsquare.net",
    "k-aeu1.contentsquare.net", "cdn.decibelinsight.net", "collection.decibelinsight.net", "cdn.quantummetric.com",
    "ingest.quantummetric.com", "browser.sentry-cdn.com", "js.sentry-cdn.com", "o0.ingest.sentry.io",
    "ingest.sentry.io", "sessions.bugsnag.com", "notify.bugsnag.com", "d2wy8f7a9ursnm.cloudfront.net",
    "rollbar.com", "api.rollbar.com", "cdn.rollbar.com", "raygun.io", "api.raygun.io", "cdn.raygun.io",
    "errorception.com", "beacon.errorception.com", "cdn.trackjs.com", "capture.trackjs.com", "usage.trackjs.com",
    "mouseflow.io", "n2.mouseflow.com", "o2.mouseflow.com", "api.luckyorange.com", "w1.luckyorange.com",
    "cs.luckyorange.net", "settings.luckyorange.net",
    // Social network pixels.
    "an.facebook.com", "connect.facebook.com", "ct.capterra.com",
    "alb.reddit.com", "events.reddit.com", "pixel-config.reddit.com", "px.srvcs.tumblr.com", "sp.tumblr.com", "analytics.tumblr.com", "tr6.snapchat.com", "sc-analytics.appspot.com",
    "businessanalytics.snapchat.com", "ads.snapchat.com", "ct.linkedin.com", "dc.ads.linkedin.com",
    "analytics.vk.com", "top.mail.ru", "ads.vk.com",
    "q.quora.com", "ads.quora.com", "t.quora.com",
    // Host and path entries: the path rules cover these, not the host rules.
    "facebook.com/tr", "google.com/pagead", "youtube.com/pagead", "youtube.com/ptracking",
    "youtube.com/api/stats/ads", "bing.com/action", "linkedin.com/li/track", "twitter.com/i/adsct",
    "reddit.com/rp.gif",
};

constexpr const char* trackerURLPatternTable[] = {
    "^https?://www\\.google\\.[a-z.]+/gen_204",
    "^https?://www\\.google\\.[a-z.]+/client_204",
    "^https?://www\\.google\\.[a-z.]+/log\\?",
    "^https?://play\\.google\\.com/log",
    "^https?://www\\.youtube\\.com/api/stats/ads",
    "^https?://www\\.youtube\\.com/api/stats/qoe",
    "^https?://www\\.youtube\\.com/ptracking",
    "^https?://www\\.youtube\\.com/pagead/",
    "^https?://www\\.facebook\\.com/tr",
    "^https?://[^/]+/g/collect\\?v=",
    "^https?://[^/]+/__utm\\.gif",
};

constexpr const char* scriptPathPatternTable[] = {
    "/prebid[.-]?[a-z0-9.]*\\.js", "/pbjs[.-]?[a-z0-9.]*\\.js", "/gpt\\.js", "/pubads_impl", "/adsbygoogle\\.js",
    "/show_ads", "/fbevents\\.js", "/uwt\\.js", "/analytics\\.js", "/gtag/js", "/gtm\\.js", "/hotjar-",
    "/clarity\\.js", "/pixel\\.js", "/tracking\\.js",
};

constexpr const char* cosmeticSelectorTable[] = {
    "ins.adsbygoogle", "[id^=\"div-gpt-ad\"]", "[id^=\"google_ads_iframe\"]", ".adsbygoogle",
    "[data-ad-slot]", "#taboola-below-article-thumbnails", ".trc_rbox_container", ".OUTBRAIN",
    "[data-widget-id^=\"outbrain\"]", ".ad-banner", ".banner-ad", ".ad-leaderboard",
    ".leaderboard-ad", ".sidebar-ad", ".ad-sidebar", ".sticky-ad",
    "#sticky-ad", ".adunit", ".ad-unit", ".dfp-ad",
    ".gpt-ad", ".ad-placeholder", "[class^=\"Ad__container\"]", "[id^=\"taboola-\"]",
    ".taboola", "[id^=\"outbrain\"]", ".pub-container", ".ads-container",
    ".advertisement", "[aria-label=\"Advertisement\"]", "[aria-label=\"Publicité\"]", "[data-testid=\"ad\"]",
    ".sponsored-content", ".promoted-content", "[id^=\"google_ads_\"]", "[id^=\"div-gpt-\"]",
    "[id^=\"gpt-ad\"]", "[id^=\"ad_slot\"]", "[id^=\"adslot\"]", "[class^=\"adslot\"]",
    "[data-ad-unit]", "[data-adunit]", "[data-ad-region]", "[data-advertisement]",
    "[data-ad-name]", "[data-google-av-cxn]", "amp-ad", "amp-embed[type=\"taboola\"]",
    "amp-sticky-ad", ".amp-ad", ".trc_related_container", ".trc-content-sponsored",
    ".ob-widget", ".ob-smartfeed-wrapper", ".mgid", "[id^=\"mgid\"]",
    "[id^=\"rc-widget\"]", ".rc-widget", ".zergnet-widget", ".dfp-slot",
    ".dfp-wrapper", ".ad-slot", ".adSlot", ".ad_slot",
    ".ad-wrapper", ".adWrapper", ".ad_wrapper", ".ad-box",
    ".adbox", ".ad-zone", ".adzone", ".ad-block",
    ".adblock-box", ".ad-header", ".ad-footer", ".ad-inline",
    ".inline-ad", ".native-ad", ".ad-native", ".ads-native",
    ".ad-billboard", ".billboard-ad", ".ad-mpu", ".mpu-ad",
    ".ad-skyscraper", ".skyscraper-ad", ".ad-interstitial", ".interstitial-ad",
    ".ad-overlay", ".video-ad-overlay", ".sponsor-banner", ".sponsored-post",
    ".sponsored-links", ".sponsoredLinks", ".commercial-unit", ".partner-ads",
    "[class*=\"AdvertisementContainer\"]", ".pub-banniere", ".bloc-pub", ".encart-pub",
    ".publicite", ".zone-pub", "[id^=\"pub-\"]", "[class^=\"pub-\"]",
    "#ad-leaderboard", "#leaderboard-ad", "#top-ad", "#topAd",
    "#bottom-ad", "#sidebar-ad", "#right-ad", "#adBanner",
    "#ad_banner",
};

std::string escapedHost(const std::string& host)
{
    std::string escaped;
    for (char c : host) {
        if (c == '.')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

nlohmann::ordered_json rule(nlohmann::ordered_json trigger, nlohmann::ordered_json action)
{
    nlohmann::ordered_json object;
    object["trigger"] = std::move(trigger);
    object["action"] = std::move(action);
    return object;
}

}

std::span<const char* const> adHosts() { return adHostTable; }
std::span<const char* const> trackerHosts() { return trackerHostTable; }
std::span<const char* const> extraBlockEntries() { return extraBlockTable; }
std::span<const char* const> trackerURLPatterns() { return trackerURLPatternTable; }
std::span<const char* const> scriptPathPatterns() { return scriptPathPatternTable; }
std::span<const char* const> cosmeticSelectors() { return cosmeticSelectorTable; }

const char* trackerPingPattern()
{
    return "google\\.[a-z.]+\\/(gen_204|client_204|log\\?)|play\\.google\\.com\\/log|youtube\\.com\\/(api\\/stats\\/(ads|qoe)|ptracking|pagead\\/)|facebook\\.com\\/tr|\\/g\\/collect\\?v=|\\/__utm\\.gif";
}

std::vector<std::string> blockedHosts()
{
    std::vector<std::string> hosts;
    for (auto table : { adHosts(), trackerHosts() })
        hosts.insert(hosts.end(), table.begin(), table.end());
    for (const char* entry : extraBlockEntries())
        if (std::string_view(entry).find('/') == std::string_view::npos)
            hosts.emplace_back(entry);
    std::sort(hosts.begin(), hosts.end());
    hosts.erase(std::unique(hosts.begin(), hosts.end()), hosts.end());
    return hosts;
}

std::string makeRulesJSON(const std::vector<std::string>& hosts, std::span<const char* const> endpointPatterns, std::span<const char* const> scriptPatterns, std::span<const char* const> selectors)
{
    auto rules = nlohmann::ordered_json::array();
    auto block = nlohmann::ordered_json { { "type", "block" } };
    auto thirdParty = nlohmann::ordered_json::array({ "third-party" });
    for (const auto& host : hosts)
        rules.push_back(rule({ { "url-filter", "^[a-z-]+://([^/]*\\.)?" + escapedHost(host) + "[/:]" }, { "load-type", thirdParty } }, block));
    // Measurement endpoints are blocked even from the site's own pages.
    for (const char* pattern : endpointPatterns)
        rules.push_back(rule({ { "url-filter", pattern } }, block));
    for (const char* pattern : scriptPatterns)
        rules.push_back(rule({ { "url-filter", pattern }, { "load-type", thirdParty } }, block));
    std::string joined;
    for (const char* selector : selectors) {
        if (!joined.empty())
            joined += ", ";
        joined += selector;
    }
    rules.push_back(rule({ { "url-filter", ".*" } }, { { "type", "css-display-none" }, { "selector", joined } }));
    return rules.dump();
}

const std::string& rulesJSON()
{
    static const std::string text = makeRulesJSON(blockedHosts(), trackerURLPatterns(), scriptPathPatterns(), cosmeticSelectors());
    return text;
}

uint64_t fnv1a64(std::string_view bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string base36(uint64_t value)
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    if (value == 0)
        return "0";
    std::string text;
    while (value) {
        text.insert(text.begin(), digits[value % 36]);
        value /= 36;
    }
    return text;
}

const std::string& rulesHash()
{
    static const std::string hash = base36(fnv1a64(rulesJSON()));
    return hash;
}

}
