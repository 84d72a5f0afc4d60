/*
 * Turns a weight into a face name, and a face name into the family, numeric weight and size that
 * CSS needs. fontCss relies on faceStyle to split the name, so the style endings the two name
 * functions return must appear in its table.
 */
#include "design/Typography.h"

#include "design/Color.h"

#include <array>
#include <string_view>
#include <utility>

namespace vantrel {

std::string uiFontName(FontWeight weight)
{
    // Geist stops at bold, so heavier weights share that face; those below medium share the
    // regular one.
    switch (weight) {
    case FontWeight::bold:
    case FontWeight::heavy:
    case FontWeight::black:
        return "Geist-Bold";
    case FontWeight::semibold:
        return "Geist-SemiBold";
    case FontWeight::medium:
        return "Geist-Medium";
    default:
        return "Geist-Regular";
    }
}

std::string displayFontName(FontWeight weight)
{
    switch (weight) {
    case FontWeight::heavy:
    case FontWeight::black:
        return "Unbounded-ExtraBold";
    case FontWeight::bold:
        return "Unbounded-Bold";
    case FontWeight::semibold:
        return "Unbounded-SemiBold";
    case FontWeight::medium:
        return "Unbounded-Medium";
    default:
        return "Unbounded-Regular";
    }
}

FaceStyle faceStyle(const std::string& faceName)
{
    static constexpr std::array<std::pair<std::string_view, int>, 9> styles { {
        { "Thin", 100 },
        { "ExtraLight", 200 },
        { "Light", 300 },
        { "Regular", 400 },
        { "Medium", 500 },
        { "SemiBold", 600 },
        { "Bold", 700 },
        { "ExtraBold", 800 },
        { "Black", 900 },
    } };
    auto dash = faceName.rfind('-');
    // A leading dash would leave an empty family, so such a name is kept whole.
    if (dash == std::string::npos || dash == 0)
        return { faceName, 400 };
    std::string_view style = std::string_view(faceName).substr(dash + 1);
    // "Geist-SemiBold" gives "Geist" and 600; an ending not in the table falls through to the
    // whole name at 400.
    for (auto [name, weight] : styles) {
        if (style == name)
            return { faceName.substr(0, dash), weight };
    }
    return { faceName, 400 };
}

std::string fontCss(const std::string& faceName, double size)
{
    FaceStyle style = faceStyle(faceName);
    return "font-family: \"" + style.family + "\"; font-weight: " + std::to_string(style.weight) + "; font-size: " + cssNumber(size) + "px;";
}

}
