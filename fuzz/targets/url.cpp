// Addresses from outside (pages, other programs, stored files) through the
// URL helpers: parsing, the site host, the local-network test, file paths,
// link cleaning and the HTTPS upgrade. Nothing crashes, and each helper keeps its promise: a
// parsed address reads the same again, a site host is lower-cased without
// its "www.", cleaning twice removes nothing more, an upgrade changes the
// scheme alone.
#include "FuzzSupport.h"
#include "platform/LocalNetwork.h"
#include "platform/Url.h"
#include "web/HttpsUpgrade.h"
#include "web/LinkCleaning.h"

#include <algorithm>
#include <cctype>

using namespace vantrel;

namespace {

void checkSiteHost(std::string_view host)
{
    std::string site = siteHostOfHost(host);
    fuzz::check(std::none_of(site.begin(), site.end(), [](unsigned char c) { return c >= 'A' && c <= 'Z'; }), "a site host is not lower-cased");
    std::string lowered(host);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    fuzz::check(site == (lowered.starts_with("www.") ? lowered.substr(4) : lowered), "a site host lost more than one leading www.");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text = fuzz::text(data, size);
    checkSiteHost(text);
    // A host the engine reads as a private IPv4 address is local.
    if (auto address = parseIPv4Host(text)) {
        uint32_t a = *address;
        bool privateRange = (a >> 24) == 10 || (a >> 24) == 127 || (a >> 24) == 0 || (a >> 16) == 0xC0A8 || (a >> 20) == 0xAC1 || (a >> 16) == 0xA9FE;
        fuzz::check(!privateRange || isLocalNetworkHost(text), "a private address reads as public");
    }
    isLocalNetworkHost(text);

    if (text.starts_with('/') && text.find('\0') == std::string_view::npos) {
        if (auto file = Url::fromFilePath(std::string(text))) {
            auto path = file->filePath();
            fuzz::check(path && *path == text, "a file path changed through its URL");
        }
    }

    auto url = Url::parse(text);
    if (!url)
        return 0;
    fuzz::check(url->absoluteString() == text, "a parsed address does not keep its text");
    auto again = Url::parse(url->absoluteString());
    fuzz::check(again && again->scheme() == url->scheme() && again->host() == url->host() && again->port() == url->port()
            && again->path() == url->path() && again->query() == url->query() && again->fragment() == url->fragment(),
        "an address reads differently the second time");
    fuzz::check(std::none_of(url->scheme().begin(), url->scheme().end(), [](unsigned char c) { return c >= 'A' && c <= 'Z'; }), "a scheme is not lower-cased");
    isLoopbackURL(*url);
    if (url->host()) {
        checkSiteHost(*url->host());
        isLocalNetworkHost(std::string_view(*url->host()));
        fuzz::check(siteHost(*url) == siteHostOfHost(*url->host()), "two site hosts of one address");
    } else {
        fuzz::check(!siteHost(*url), "a site host without a host");
    }

    if (auto path = url->filePath()) {
        auto back = Url::fromFilePath(*path);
        fuzz::check(back && back->filePath() == path, "a file URL's path does not come back");
    }

    if (auto cleaned = cleanTrackingParameters(*url)) {
        fuzz::check(cleaned->scheme() == url->scheme() && cleaned->host() == url->host() && cleaned->path() == url->path(), "cleaning changed more than the query");
        fuzz::check(!cleanTrackingParameters(*cleaned), "cleaning twice removed more");
    }

    if (auto upgraded = httpsUpgradeOf(*url, {})) {
        fuzz::check(url->scheme() == "http" && upgraded->scheme() == "https", "an upgrade of something else than http");
        fuzz::check(upgraded->host() == url->host() && upgraded->path() == url->path() && upgraded->query() == url->query()
                && upgraded->fragment() == url->fragment(),
            "an upgrade changed more than the scheme");
    }
    return 0;
}
