/*
 * Supplies what a media player display needs: a line for the artist, symbols, equalizer heights,
 * and the script that passes a command to a tab. It also decides where artwork may come from: data
 * addresses are decoded here under a size limit, and web addresses are fetched only when their
 * host is not on the local network. The functions keep no state, so they can be called in any
 * order.
 */
#include "updates/NowPlaying.h"

#include "browser/BrowserTab.h"
#include "browser/TabController.h"
#include "platform/LocalNetwork.h"

#include <glib.h>

#include <cmath>

namespace vantrel::NowPlaying {

// An empty artist counts as missing and gives way to the site's host; with neither, the line is
// empty.
std::string artistLine(const std::optional<std::string>& artist, const std::optional<Url>& url)
{
    if (artist && !artist->empty())
        return *artist;
    if (url) {
        if (auto host = siteHost(*url))
            return *host;
    }
    return {};
}

const char* fallbackSymbol(bool isVideo)
{
    return isVideo ? "play.rectangle.fill" : "music.note";
}

const char* transportSymbol(Transport transport, bool isPlaying)
{
    switch (transport) {
    case Transport::previous:
        return "backward.fill";
    case Transport::playPause:
        return isPlaying ? "pause.fill" : "play.fill";
    case Transport::next:
        return "forward.fill";
    }
    return "play.fill";
}

double transportSymbolSize(Transport transport)
{
    return transport == Transport::playPause ? 13 : 10;
}

const char* transportName(Transport transport)
{
    switch (transport) {
    case Transport::previous:
        return "prev";
    case Transport::playPause:
        return "toggle";
    case Transport::next:
        return "next";
    }
    return "toggle";
}

// The script tests for the hook first, so a page without it ignores the command. The name comes
// from a fixed set and needs no quoting.
std::string transportScript(Transport transport)
{
    return std::string("window.__quilmMedia && window.__quilmMedia('") + transportName(transport) + "')";
}

// True means the command was handed to the tab, not that anything played or paused; a tab without
// a controller gives false.
bool sendTransport(BrowserTab& tab, Transport transport)
{
    if (!tab.controller)
        return false;
    // The hook is installed by the program's own page script, in the
    // program's script world: the command runs there, so a page can neither
    // see it nor stand in for it. Its value is not needed.
    tab.controller->evaluateJSONInProgramWorld(transportScript(transport), [](std::optional<std::string>) { });
    return true;
}

// Stays between 3 and 9. The bar's number changes both speed and phase, so neighbours do not move
// together: at t = 0, bar 0 stands at 3 and bar 1 at |sin 1| * 6 + 3, about 8.05.
double equalizerBarHeight(double t, int bar)
{
    return std::fabs(std::sin(t * (bar + 4) + bar)) * 6 + 3;
}

double secondsSinceReferenceDate(Date date)
{
    // 1 January 2001, 00:00 UTC.
    constexpr double referenceDate = 978307200;
    return secondsSince1970(date) - referenceDate;
}

ArtworkSource artworkSource(const Url& address)
{
    const std::string& scheme = address.scheme();
    if (scheme == "data")
        return ArtworkSource::inlineData;
    if (scheme != "http" && scheme != "https")
        return ArtworkSource::refused;
    if (isLocalNetworkHost(address.host()))
        return ArtworkSource::refused;
    return ArtworkSource::fetch;
}

// Returns the decoded bytes, or nothing for a damaged, empty or oversized payload. The first size
// check allows three times the limit because a percent escape spends three characters on one byte;
// the last one measures the real result.
std::optional<std::string> dataURLBytes(const std::string& address)
{
    // "data:" [type] [";base64"] "," payload
    if (address.size() < 5 || g_ascii_strncasecmp(address.c_str(), "data:", 5) != 0)
        return std::nullopt;
    auto comma = address.find(',', 5);
    if (comma == std::string::npos)
        return std::nullopt;
    std::string header = address.substr(5, comma - 5);
    std::string payload = address.substr(comma + 1);
    // For "data:image/png;base64,AAAA" the header is "image/png;base64", and its last seven
    // characters are compared without regard to case.
    bool base64 = header.size() >= 7 && g_ascii_strcasecmp(header.c_str() + header.size() - 7, ";base64") == 0;
    // A payload far larger than the limit is refused before it is decoded.
    if (payload.size() > largestArtworkBytes * 3)
        return std::nullopt;
    // Escapes are undone before base64 is read, since that text may be escaped too. A malformed
    // escape gives null. The length travels with the bytes, so zero bytes survive.
    GBytes* unescaped = g_uri_unescape_bytes(payload.c_str(), static_cast<gssize>(payload.size()), nullptr, nullptr);
    if (!unescaped)
        return std::nullopt;
    gsize unescapedLength = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(unescaped, &unescapedLength));
    std::string text(data ? data : "", data ? unescapedLength : 0);
    g_bytes_unref(unescaped);
    std::string bytes;
    if (base64) {
        // GLib's decoder skips what is not base64; a payload with other
        // characters is damaged, not an image.
        for (char c : text) {
            if (!g_ascii_isalnum(c) && c != '+' && c != '/' && c != '=' && !g_ascii_isspace(c))
                return std::nullopt;
        }
        gsize length = 0;
        guchar* decoded = g_base64_decode(text.c_str(), &length);
        if (decoded)
            bytes.assign(reinterpret_cast<const char*>(decoded), length);
        g_free(decoded);
    } else {
        bytes = std::move(text);
    }
    if (bytes.empty() || bytes.size() > largestArtworkBytes)
        return std::nullopt;
    return bytes;
}

}
