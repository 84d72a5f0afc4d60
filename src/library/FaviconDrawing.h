// Draws a site's icon the way the favicon cache stores it: the image the
// site sent (PNG, ICO, JPEG, GIF, SVG, BMP or WebP) decoded with gdk-pixbuf
// and drawn into a 64 × 64 square, stretched whatever its proportions, then
// encoded as PNG. gdk-pixbuf is an image library of its own, not GTK, so the
// library stores stay free of the toolkit. Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr int faviconSide = 64;

// The 64 × 64 PNG of the icon, or none when the bytes are not an image of
// an accepted format, are damaged, or describe a picture so large that
// decoding it would cost more than an icon may (more than 2048 × 2048).
std::optional<std::string> drawFaviconPNG(std::string_view data);

}
