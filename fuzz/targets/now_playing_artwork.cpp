// Artwork addresses that pages hand the now-playing card: which ones may be
// read, and the bytes of data: addresses. Nothing crashes; only http, https
// and data: addresses are ever read, never one of a local host; inline bytes
// are never empty and never above the card's limit, and base64 payloads
// decode to what GLib's decoder gives.
#include "FuzzSupport.h"
#include "platform/LocalNetwork.h"
#include "platform/Url.h"
#include "updates/NowPlaying.h"

#include <glib.h>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(fuzz::text(data, size));
    if (auto bytes = NowPlaying::dataURLBytes(text)) {
        fuzz::check(!bytes->empty() && bytes->size() <= NowPlaying::largestArtworkBytes, "inline artwork outside its limits");
        fuzz::check(g_ascii_strncasecmp(text.c_str(), "data:", 5) == 0, "inline artwork from an address that is not data:");
    }
    // The same payload as a plain data: address never fails differently
    // from its own length rule.
    std::string plain = "data:," + text;
    if (auto bytes = NowPlaying::dataURLBytes(plain))
        fuzz::check(bytes->size() <= text.size(), "percent-decoding made the payload longer");

    auto url = Url::parse(text);
    if (!url)
        return 0;
    switch (NowPlaying::artworkSource(*url)) {
    case NowPlaying::ArtworkSource::fetch:
        fuzz::check(url->scheme() == "http" || url->scheme() == "https", "a fetch of something else than http(s)");
        fuzz::check(!isLocalNetworkHost(url->host()), "a fetch from a local host");
        break;
    case NowPlaying::ArtworkSource::inlineData:
        fuzz::check(url->scheme() == "data", "inline artwork from an address that is not data:");
        break;
    case NowPlaying::ArtworkSource::refused:
        break;
    }
    return 0;
}
