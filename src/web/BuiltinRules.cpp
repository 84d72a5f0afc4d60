/*
 * Turns the shield's tables into one WebKit content rule list and a short hash that names it. Host
 * files are read from the compiled resources and checked by parseTable, then merged, sorted and
 * written as JSON together with the URL patterns and selectors held in this code. The file tables,
 * the JSON and the hash are each built on first use and kept in function statics, so asking for
 * the hash builds whatever it rests on. The spans handed out point into static storage and stay
 * valid while the program runs.
 */
#include "web/BuiltinRules.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>

extern "C" GResource* vantrel_shield_get_resource(void);

namespace vantrel::BuiltinRules {

namespace {

// The three host tables live in resources/shield/ as data files, one entry a
// line, compiled into the program. They come from EasyList and EasyPrivacy
// (see the files' headers), and scripts/check-shield-hosts.py keeps them
// honest against the lists.

// A table read once from the compiled resources, with the C strings the
// span interface hands out.
struct Table {
    // `pointers` refers to the characters inside these strings, so the vector must not change
    // after construction, and a copied Table would still point into the one it was copied from.
    std::vector<std::string> entries;
    std::vector<const char*> pointers;

    explicit Table(const char* fileName)
        : entries(parseTable(resourceText(fileName)))
    {
        for (const auto& entry : entries)
            pointers.push_back(entry.c_str());
    }

    // A missing file gives an empty text and so an empty table: the program runs on with fewer
    // rules. The text is copied out before the bytes are released.
    static std::string resourceText(const char* fileName)
    {
        // Asking for the bundle also keeps its registration linked in.
        GResource* bundle = vantrel_shield_get_resource();
        std::string path = std::string("/studio/quilm/Vantrel/shield/") + fileName;
        GBytes* bytes = g_resource_lookup_data(bundle, path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        if (!bytes) {
            g_warning("The shield's table %s is missing from this build", fileName);
            return {};
        }
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        std::string text(data, size);
        g_bytes_unref(bytes);
        return text;
    }
};

const Table& adHostTable()
{
    static const Table table("ad-hosts.txt");
    return table;
}

const Table& trackerHostTable()
{
    static const Table table("tracker-hosts.txt");
    return table;
}

const Table& extraBlockTable()
{
    static const Table table("extra-block-entries.txt");
    return table;
}

// `path` is true from the first "/" of an entry onwards. "_" is therefore accepted in
// "a.example/x_y" but not in "x_y.example".
bool isEntryCharacter(char c, bool path)
{
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')
        return true;
    return path && (c == '/' || c == '_');
}

// WebKit's url-filter syntax has no "|", so each endpoint takes an entry of its own. The same
// endpoints are written a second time in trackerPingPattern(), and nothing derives one from the
// other: change both together.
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

// These match anywhere in a URL and are used for third-party loads only, so a site's own
// "/analytics.js" still loads. "/prebid-8.2.js" fits the first pattern: "-" is the optional
// separator and "8.2" the run before ".js".
constexpr const char* scriptPathPatternTable[] = {
    "/prebid[.-]?[a-z0-9.]*\\.js", "/pbjs[.-]?[a-z0-9.]*\\.js", "/gpt\\.js", "/pubads_impl", "/adsbygoogle\\.js",
    "/show_ads", "/fbevents\\.js", "/uwt\\.js", "/analytics\\.js", "/gtag/js", "/gtm\\.js", "/hotjar-",
    "/clarity\\.js", "/pixel\\.js", "/tracking\\.js",
};

// The entries are joined into a single selector list, where one malformed selector makes the whole
// list invalid. `[class^=...]` looks at the start of the whole class attribute: class="box
// pub-top" is not matched by `[class^="pub-"]`.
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

// The dot is the only character parseTable lets into a host that has a meaning in a pattern.
// "ads.example.com" becomes "ads\.example\.com". Hosts given to makeRulesJSON from elsewhere need
// to keep to the same characters.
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

// ordered_json writes the keys in the order they are set here. That order is part of the hashed
// text, so swapping the two lines would rename the list and have it compiled again.
nlohmann::ordered_json rule(nlohmann::ordered_json trigger, nlohmann::ordered_json action)
{
    nlohmann::ordered_json object;
    object["trigger"] = std::move(trigger);
    object["action"] = std::move(action);
    return object;
}

}

std::vector<std::string> parseTable(std::string_view text)
{
    std::vector<std::string> entries;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Trimming the carriage return as well lets files with Windows line ends parse to the same
        // entries.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        // Only lower-case host names (and a path after the first "/") can
        // stand in a rule's pattern without escaping.
        size_t slash = line.find('/');
        // An entry needs a host in front of its path, so one starting with "/" is refused. "#"
        // starts a comment only at the beginning of a line: "ads.example.com # note" holds a blank
        // and is skipped whole.
        bool valid = line.front() != '.' && line.front() != '-' && slash != 0;
        for (size_t index = 0; valid && index < line.size(); ++index)
            valid = isEntryCharacter(line[index], slash != std::string_view::npos && index >= slash);
        if (!valid) {
            // The view is not null-terminated, so its length is passed along, cut to 200 bytes to
            // keep the log line short.
            g_warning("The shield's tables skip the entry \"%.*s\"", static_cast<int>(std::min<size_t>(line.size(), 200)), line.data());
            continue;
        }
        entries.emplace_back(line);
    }
    return entries;
}

std::span<const char* const> adHosts() { return adHostTable().pointers; }
std::span<const char* const> trackerHosts() { return trackerHostTable().pointers; }
std::span<const char* const> extraBlockEntries() { return extraBlockTable().pointers; }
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
    // The host rules match host names only, so an entry with a path is left out here.
    for (const char* entry : extraBlockEntries())
        if (std::string_view(entry).find('/') == std::string_view::npos)
            hosts.emplace_back(entry);
    // unique() drops equal neighbours only and so needs the sorted order. Sorting also makes the
    // result independent of the order of lines in the files: moving a line, or listing a host in
    // two tables, leaves the rules and their hash as they were.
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

// Each byte is mixed in before the multiplication, which wraps modulo 2^64 as unsigned arithmetic
// does. The result names stored lists, so another constant or order of steps would orphan them.
uint64_t fnv1a64(std::string_view bytes)
{
    uint64_t hash = 14695981039346656037ull;
    // Read as unsigned: a negative char would be widened with its sign and flip the upper bits of
    // the hash too.
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Digits come out lowest first and are put in front: 71 gives "z" (35), then "1", so "1z". Zero
// needs its own case because the loop would leave the text empty. A 64-bit value takes at most 13
// digits.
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
