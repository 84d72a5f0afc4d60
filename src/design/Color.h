// A colour as the design system exchanges it: sRGB components from 0 to 1
// plus alpha. Colours are stored and passed around as "#RRGGBB" texts; every
// text that cannot be read gives the fallback #7EE0FF rather than an error.
// Plain value type: no toolkit, so the colour rules test without a display.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    // Reads "#RRGGBB" and the looser forms people type ("abc", " #ABC ",
    // "##FFFFFF", "+FF"). Never fails: unreadable text gives #7EE0FF.
    static Color fromHex(std::string_view text);
    // The fallback colour of unreadable hex texts.
    static Color fallback();

    // "#RRGGBB" in upper case; each component is scaled to 255 and truncated
    // (0.5 gives 7F). Alpha is not written.
    std::string hexString() const;

    // The colour `fraction` of the way towards `other`, opaque. The fraction
    // is not clamped, so 1.5 overshoots.
    Color blended(const Color& other, double fraction) const;

    // The weighted sum of the gamma-encoded components (no linearisation).
    double luminance() const;

    // The same colour with its alpha multiplied by `opacity`.
    Color withOpacity(double opacity) const;

    // A CSS colour expression, "rgba(r, g, b, a)".
    std::string css() const;

    friend bool operator==(const Color&, const Color&) = default;
};

// A number as CSS text ("0.35"): never the locale's decimal comma.
std::string cssNumber(double value);

// Makes a colour from 0-255 components.
constexpr Color rgb255(int red, int green, int blue, double alpha = 1)
{
    return Color { red / 255.0, green / 255.0, blue / 255.0, alpha };
}

}
