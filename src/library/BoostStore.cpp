#include "library/BoostStore.h"

#include "platform/FileSystem.h"
#include "platform/Url.h"
#include "storage/DataFolders.h"
#include "storage/SaveJSON.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// WebKitGTK paints the root's background inside the root's filter, over the
// whole viewport: the canvas is painted white so that the inversion turns it
// near-black (a dark #111 would come out light grey under light text). A
// page that is dark of its own is marked by the Boost script and left as it
// is, since inverting it would make it light. Media are turned back once:
// the outermost matching element only, so a picture inside a <picture> or a
// styled background is not inverted a second time.
constexpr const char* darkCSS = "html:not([data-zelth-own-dark]){filter:invert(.92) hue-rotate(180deg)!important;background:#fff!important}"
                                "html:not([data-zelth-own-dark]) :is(img,video,picture,canvas,iframe,svg image,[style*='background-image'])"
                                ":not(:is(picture,video,[style*='background-image']) *){filter:invert(1) hue-rotate(180deg)!important}";
constexpr const char* readableCSS = "body,p,li,td,dd,blockquote{font-family:-apple-system,'SF Pro Text',system-ui,sans-serif!important;"
                                    "line-height:1.65!important;letter-spacing:.005em!important}p{max-width:72ch}";
constexpr const char* calmCSS = "aside,[class*='sidebar' i],[id*='sidebar' i],[class*='related' i],[class*='recommend' i],"
                                "[class*='newsletter' i],[class*='popup' i],[class*='sticky' i][class*='banner' i],[class*='promo' i],"
                                "[class*='social' i]:not(body){display:none!important}";

// What the engine shows sensibly; the panel itself offers 0.7 to 1.6.
constexpr double smallestPageZoom = 0.25;
constexpr double largestPageZoom = 5.0;

}

BoostStore& BoostStore::shared()
{
    static BoostStore* instance = new BoostStore(Dependencies { dataRoot() });
    return *instance;
}

BoostStore::BoostStore(Dependencies dependencies)
    : m_filePath(joinPath(dependencies.dataFolder, boostsFileName))
{
    auto loaded = loadJSONFrom(m_filePath, decodeBoosts, maximumFileBytes).value_or(std::map<std::string, Boost>());
    // Keys written by hand (or by an older form) with "www." or capitals
    // still find their site; the first one read wins.
    std::map<std::string, Boost> keyed;
    for (auto& [host, boost] : loaded)
        keyed.try_emplace(hostKey(host), std::move(boost));
    boosts.setSilently(std::move(keyed));
}

std::string BoostStore::hostKey(const std::string& host)
{
    return siteHostOfHost(host);
}

void BoostStore::setBoost(const Boost& boost, const std::string& host)
{
    std::string key = hostKey(host);
    if (key.empty())
        return;
    auto map = boosts.get();
    if (boost.isNeutral())
        map.erase(key);
    else
        map.insert_or_assign(key, boost);
    boosts.set(std::move(map));
    saveJSONTo(boosts.get(), m_filePath);
}

std::optional<Boost> BoostStore::boost(const std::optional<std::string>& host) const
{
    if (!host)
        return std::nullopt;
    const auto& map = boosts.get();
    auto found = map.find(hostKey(*host));
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

std::string boostCSS(bool dark, bool readable, bool calm, const std::string& css)
{
    std::string text;
    if (dark)
        text += darkCSS;
    if (readable)
        text += readableCSS;
    if (calm)
        text += calmCSS;
    text += css;
    return text;
}

std::string boostCSS(const Boost& boost)
{
    return boostCSS(boost.dark, boost.readable, boost.calm, boost.css);
}

double boostPageZoom(const Boost& boost)
{
    if (!std::isfinite(boost.zoom))
        return 1.0;
    return std::clamp(boost.zoom, smallestPageZoom, largestPageZoom);
}

}
