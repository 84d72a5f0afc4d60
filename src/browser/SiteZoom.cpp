/*
 * Keeps page zooms by host in one defaults dictionary. Saving and reading both start from
 * storedZooms, which yields the complete map or nothing, and a save writes the complete map back.
 * Neither normalises the host they are given; siteZoomKey does that, so both sides have to use the
 * same form of a host to meet at one entry.
 */
#include "browser/SiteZoom.h"

#include "platform/Url.h"

#include <cmath>
#include <map>

namespace vantrel {

namespace {

constexpr const char* siteZoomDefaultsKey = "siteZoom";

// The stored dictionary when every value in it is a number.
std::optional<std::map<std::string, double>> storedZooms(const Defaults& defaults)
{
    auto stored = defaults.object(siteZoomDefaultsKey);
    if (!stored || !stored->is_object())
        return std::nullopt;
    std::map<std::string, double> zooms;
    for (const auto& [host, value] : stored->items()) {
        if (!value.is_number())
            return std::nullopt;
        zooms[host] = value.get<double>();
    }
    return zooms;
}

}

std::string siteZoomKey(const std::string& host)
{
    return siteHostOfHost(host);
}

void saveSiteZoom(const std::optional<std::string>& host, double zoom, Defaults& defaults)
{
    if (!host)
        return;
    auto zooms = storedZooms(defaults).value_or(std::map<std::string, double>());
    // The tolerance lets a zoom that returns to 1 with a rounding error count as the default:
    // 1.005 removes the entry, 1.1 stores one.
    if (std::abs(zoom - 1.0) < 0.01)
        zooms.erase(*host);
    else
        zooms[*host] = zoom;
    defaults.setDoubleDictionary(siteZoomDefaultsKey, zooms);
}

std::optional<double> readSiteZoom(const std::optional<std::string>& host, const Defaults& defaults)
{
    if (!host)
        return std::nullopt;
    auto zooms = storedZooms(defaults);
    if (!zooms)
        return std::nullopt;
    auto found = zooms->find(*host);
    if (found == zooms->end())
        return std::nullopt;
    return found->second;
}

}
