// The TV home's light: its strength along the radius and its pixels, which
// add colour and hide nothing (alpha zero).
#include "tv/TVHomeGlowLight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vantrel {
namespace {

TEST(TVHomeGlowLight, theStrengthFallsFromTheCentreToTheRim)
{
    struct Case {
        double fraction;
        double strength;
    };
    for (auto [fraction, strength] : { Case { 0, 0.55 }, Case { 0.25, 0.365 }, Case { 0.5, 0.18 }, Case { 0.75, 0.09 }, Case { 1, 0 },
             Case { 3, 0 }, Case { -1, 0.55 }, Case { std::numeric_limits<double>::quiet_NaN(), 0.55 } })
        EXPECT_NEAR(TVHomeGlowLight::strength(fraction), strength, 1e-12) << fraction;
}

TEST(TVHomeGlowLight, thePixelsAddTheColourByStrengthAndHideNothing)
{
    // An eighth of the home, rounded up.
    Color red { 1, 0.5, 0, 0.4 };
    auto light = TVHomeGlowLight::compute(1921, 1080, red);
    ASSERT_EQ(light.width, 241);
    ASSERT_EQ(light.height, 135);
    for (uint32_t pixel : light.pixels)
        ASSERT_EQ(pixel >> 24, 0u) << "every pixel adds without covering";

    auto channels = [](uint32_t pixel) { return std::array<int, 3> { static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF), static_cast<int>(pixel & 0xFF) }; };
    // The pixel over the centre (0.78, 0.18) of the home.
    auto centre = channels(light.at(static_cast<int>(0.78 * 1921 / 8), static_cast<int>(0.18 * 1080 / 8)));
    EXPECT_NEAR(centre[0], 255 * 0.4 * 0.55, 2);
    EXPECT_NEAR(centre[1], 255 * 0.5 * 0.4 * 0.55, 2);
    EXPECT_EQ(centre[2], 0);
    // The lower left corner lies beyond the radius (0.75 of the width).
    EXPECT_EQ(light.at(0, light.height - 1), 0u);
    // An opaque white is at most 55 % of a byte, reached near the centre.
    auto white = TVHomeGlowLight::compute(800, 800, Color { 1, 1, 1, 1 });
    int brightest = 0;
    for (uint32_t pixel : white.pixels)
        brightest = std::max(brightest, channels(pixel)[0]);
    EXPECT_LE(brightest, 140);
    EXPECT_GE(brightest, 138);
}

TEST(TVHomeGlowLight, anEmptyHomeHasNoPixels)
{
    for (auto [width, height] : { std::pair { 0.0, 100.0 }, std::pair { 100.0, 0.0 }, std::pair { -5.0, 10.0 }, std::pair { std::nan(""), 10.0 } })
        EXPECT_TRUE(TVHomeGlowLight::compute(width, height, Color {}).pixels.empty()) << width << " × " << height;
}

}
}
