// Fills that carry a light text (a suggested button's title, a switch's
// on-state): the colour they are drawn in is the chosen one, darkened as
// little as needed for that text to read. Plain colour arithmetic, no
// toolkit, so the rule tests without a display.
#pragma once

#include "design/Color.h"

namespace vantrel {

// The least contrast a text of the usual size needs on its fill (4.5:1),
// with a little room for the rounding of the fill's colour.
constexpr double readableTextRatio = 4.6;

// The relative luminance the accessibility guidelines measure contrast
// with (linearised components), from 0 for black to 1 for white.
double relativeLuminance(const Color& color);

// The contrast ratio of two opaque colours, from 1 to 21.
double contrastRatio(const Color& first, const Color& second);

// `fill`, opaque and darkened as little as needed (its components scaled
// alike, so its hue and saturation stay) for the light `text` to read on it
// at `ratio`:1 or more. Unchanged when the text already reads.
Color darkenedBehind(const Color& fill, const Color& text, double ratio = readableTextRatio);

// A coloured `text` on an opaque `background`: darkened (its components
// scaled alike) on a light background, or drawn towards white on a dark one,
// as little as needed to read there at `ratio`:1 or more. Unchanged when it
// already reads.
Color readableOn(const Color& text, const Color& background, double ratio = readableTextRatio);

}
