// What the sidebar's now-playing card shows and sends, without the toolkit:
// its artist line, the symbols of its fallback picture and middle button,
// the page commands of its transport, the heights of the equaliser bars, and
// how a page-supplied artwork address may be read. The card (a view) reads
// these; tests read them without a display.
#pragma once

#include "platform/Date.h"
#include "platform/Url.h"

#include <cstddef>
#include <optional>
#include <string>

namespace vantrel {

class BrowserTab;

namespace NowPlaying {

enum class Transport { previous, playPause, next };

// The second line: the artist, else the tab's site host (lower-cased, one
// leading "www." removed), else empty.
std::string artistLine(const std::optional<std::string>& artist, const std::optional<Url>& url);
// The picture without artwork or favicon.
const char* fallbackSymbol(bool isVideo);
const char* transportSymbol(Transport transport, bool isPlaying);
double transportSymbolSize(Transport transport);
const char* transportName(Transport transport);
// The guarded page command of a button: harmless on a page without the
// program's media hook.
std::string transportScript(Transport transport);
// Sends a button's command to the tab's page, in the program's script world
// where the hook lives, without waiting for a result. Nothing happens when
// the tab has no web view.
bool sendTransport(BrowserTab& tab, Transport transport);

// The equaliser: three bars whose heights (3 to 9 points) follow t, the
// seconds since 1 January 2001.
inline constexpr int equalizerBarCount = 3;
double equalizerBarHeight(double t, int bar);
double secondsSinceReferenceDate(Date date);

// How the card may read a page-supplied artwork address: an http or https
// address of a public host is fetched (no cookies, bounded); a data: address
// is decoded here; anything else (file:, a local-network host, other
// schemes) is refused for the fallback picture.
enum class ArtworkSource { fetch, inlineData, refused };
inline constexpr size_t largestArtworkBytes = 2u << 20;
ArtworkSource artworkSource(const Url& address);
// The bytes of a data: address (base64 or percent-encoded); none when it is
// not one, is damaged, or holds more than largestArtworkBytes.
std::optional<std::string> dataURLBytes(const std::string& address);

}
}
