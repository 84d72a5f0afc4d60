// The light the TV home adds onto its backdrop: a radial gradient centred
// at (0.78, 0.18) of the home, its radius 0.75 × the home's width, the
// colour at 55 % in the centre, 18 % half way out and nothing at the rim
// (the colour's own opacity multiplies these).
//
// The light is added, not laid over: the toolkit's renderers have no
// additive blend, but a premultiplied pixel whose alpha is zero, drawn with
// the ordinary "over" rule, adds its colour and hides nothing. The pixels
// are computed at an eighth of the home's size: the light has no edge, the
// renderer scales it up smoothly, and a gradient computed over the whole
// screen on every frame of a colour change cost several times more.
//
// No toolkit: the pixels test without a display.
#pragma once

#include "design/Color.h"

#include <cstdint>
#include <vector>

namespace vantrel {

struct GlowLight {
    int width = 0;
    int height = 0;
    // Rows of native-endian 0xAARRGGBB words, premultiplied, alpha zero:
    // the toolkit's default memory format.
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

namespace TVHomeGlowLight {

// How many times smaller than the home the pixels are.
inline constexpr int reduction = 8;

// The gradient's strength at `fraction` of its radius from the centre:
// 0.55 at 0, 0.18 at 0.5, 0 from 1 on, straight lines in between.
double strength(double fraction);

// The light for a home of that size in `color` (its alpha included). An
// empty size gives no pixels.
GlowLight compute(double homeWidth, double homeHeight, const Color& color);

}

}
