// The program's two typefaces: Geist for the interface, Unbounded for titles,
// section headers and large numbers. A weight maps to the PostScript name of
// one face; views turn a face name and a size into a font with fontFor().
#pragma once

#include <string>

namespace vantrel {

enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// "Geist-Regular", "Geist-Medium", "Geist-SemiBold" or "Geist-Bold".
std::string uiFontName(FontWeight weight);
// "Unbounded-Regular" … "Unbounded-ExtraBold".
std::string displayFontName(FontWeight weight);

// What a face name means to a font matcher: its family and numeric weight
// (400 regular … 800 extra bold). A name that is not Family-Style keeps the
// whole text as the family at weight 400.
struct FaceStyle {
    std::string family;
    int weight = 400;

    friend bool operator==(const FaceStyle&, const FaceStyle&) = default;
};
FaceStyle faceStyle(const std::string& faceName);

// CSS declarations for a face at a size in points (one point is one CSS
// pixel): "font-family: "Geist"; font-weight: 600; font-size: 12px;".
std::string fontCss(const std::string& faceName, double size);

}
