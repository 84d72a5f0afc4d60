// What a streaming service's server sends the TV artwork search: its home
// page (link and meta tags read with regular expressions), its web app
// manifest and the app store's search replies. Nothing a server sends
// crashes the program or hangs it, the scanned text is whole UTF-8 cut to
// its length, every icon candidate of the page is an http or https address,
// the eight conventional paths always close the list, and a store's
// artwork is only ever an https address.
#include "FuzzSupport.h"
#include "tv/PageArtworkScanner.h"
#include "tv/TVArtworkLoader.h"

#include <glib.h>

using namespace vantrel;

namespace {

constexpr const char* pageURL = "https://www.example.com/fr/accueil";

bool isWebAddress(const std::string& url)
{
    return url.starts_with("http://") || url.starts_with("https://");
}

size_t utf16Length(const std::string& text)
{
    size_t units = 0;
    for (const char* at = text.c_str(); *at; at = g_utf8_next_char(at))
        units += g_utf8_get_char(at) > 0xFFFF ? 2 : 1;
    return units;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes = fuzz::text(data, size);

    std::string text = PageArtworkScanner::pageText(bytes);
    fuzz::check(fuzz::isValidUtf8(text), "the scanned text is not UTF-8");
    fuzz::check(utf16Length(text) <= PageArtworkScanner::scannedLength, "the scanned text is longer than its limit");

    auto icons = PageArtworkScanner::linkIcons(text, pageURL);
    for (const auto& icon : icons)
        fuzz::check(isWebAddress(icon.url), "a page's icon is not an http or https address");
    auto ordered = PageArtworkScanner::orderedCandidates(icons, pageURL);
    auto wellKnown = PageArtworkScanner::wellKnownIconURLs(pageURL);
    fuzz::check(wellKnown.size() == 8, "the conventional paths are not eight");
    fuzz::check(ordered.size() == icons.size() + wellKnown.size(), "candidates were lost or added");
    fuzz::check(std::equal(wellKnown.begin(), wellKnown.end(), ordered.end() - static_cast<std::ptrdiff_t>(wellKnown.size())),
        "the conventional paths do not close the candidates");

    auto manifests = PageArtworkScanner::manifestURLs(text, pageURL);
    fuzz::check(manifests.size() >= 3 && manifests.size() <= 4, "not three or four manifests");
    PageArtworkScanner::previewImage(text, pageURL);

    // The same bytes as a manifest and as a store reply.
    if (auto fromManifest = PageArtworkScanner::manifestIcons(bytes, "https://www.example.com/manifest.json")) {
        for (const auto& icon : *fromManifest)
            fuzz::check(!icon.url.empty(), "a manifest icon without an address");
    }
    for (const std::optional<std::string>& expected : { std::optional<std::string>(), std::optional<std::string>("canal") }) {
        if (auto artwork = TVArtworkLoader::chooseStoreArtwork(bytes, expected))
            fuzz::check(artwork->starts_with("https://"), "a store artwork that is not https");
    }
    return 0;
}
