#include "browser/FaviconLookup.h"

namespace vantrel {

namespace {

std::function<FaviconImage(const std::string&)>& installedLookup()
{
    static std::function<FaviconImage(const std::string&)> lookup;
    return lookup;
}

}

void setFaviconLookup(std::function<FaviconImage(const std::string& host)> lookup)
{
    installedLookup() = std::move(lookup);
}

FaviconImage cachedFavicon(const std::string& host)
{
    if (!installedLookup())
        return {};
    return installedLookup()(host);
}

}
