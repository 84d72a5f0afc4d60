/*
 * Turns a home size and a colour into a small picture of a radial light. For each pixel, compute
 * measures the distance to the light's centre as a fraction of the radius and asks strength for
 * the falloff there. Nothing is kept between calls, so equal inputs give equal pixels.
 */
#include "tv/TVHomeGlowLight.h"

#include <algorithm>
#include <cmath>

namespace vantrel::TVHomeGlowLight {

double strength(double fraction)
{
    // Written negated so that NaN also fails the test and counts as the centre.
    if (!(fraction >= 0))
        fraction = 0;
    if (fraction >= 1)
        return 0;
    // For example, 0.25 gives 0.365 here, and 0.75 gives 0.09 below.
    if (fraction <= 0.5)
        return 0.55 + (0.18 - 0.55) * (fraction / 0.5);
    return 0.18 * (1 - (fraction - 0.5) / 0.5);
}

GlowLight compute(double homeWidth, double homeHeight, const Color& color)
{
    GlowLight light;
    if (!(homeWidth >= 1) || !(homeHeight >= 1))
        return light;
    // Rounding up covers a partial last cell: 1001 wide gives 126 pixels, each spanning about 7.94
    // points.
    light.width = std::max(1, static_cast<int>(std::ceil(homeWidth / reduction)));
    light.height = std::max(1, static_cast<int>(std::ceil(homeHeight / reduction)));
    light.pixels.resize(static_cast<size_t>(light.width) * static_cast<size_t>(light.height));

    double alpha = std::clamp(color.a, 0.0, 1.0);
    auto channel = [alpha](double component) { return std::clamp(component, 0.0, 1.0) * alpha * 255.0; };
    double red = channel(color.r);
    double green = channel(color.g);
    double blue = channel(color.b);
    double centreX = 0.78 * homeWidth;
    double centreY = 0.18 * homeHeight;
    double radius = 0.75 * homeWidth;
    // Each pixel samples the home at its own centre, so that the picture
    // scaled up to the home's size lines up with it.
    double stepX = homeWidth / light.width;
    double stepY = homeHeight / light.height;
    auto byte = [](double value) { return static_cast<uint32_t>(std::clamp(std::lround(value), 0L, 255L)); };
    for (int y = 0; y < light.height; ++y) {
        double dy = (y + 0.5) * stepY - centreY;
        uint32_t* row = light.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(light.width);
        for (int x = 0; x < light.width; ++x) {
            double dx = (x + 0.5) * stepX - centreX;
            double level = strength(std::sqrt(dx * dx + dy * dy) / radius);
            // The top byte stays zero, and opacity is already in the channels: opaque white at
            // strength 0.55 packs 140 into each.
            row[x] = (byte(red * level) << 16) | (byte(green * level) << 8) | byte(blue * level);
        }
    }
    return light;
}

}
