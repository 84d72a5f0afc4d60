// The measures of the cinema pictures without a display: the horizon's sun
// and reflection strokes, the intro's band and wordmark for a screen size,
// the emblem and the wordmark, and the backdrop's choice of look.
#include "tv/CinemaHorizonGeometry.h"
#include "tv/TVBackdropLook.h"
#include "tv/TVBrandGeometry.h"
#include "tv/TVIntroLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vantrel {
namespace {

// Traced for a height of 100: strokes lie at 66, 74.6 and 86.4, and the next at 101.4 is past the
// edge, so there are 3. At height 15 the first lies at 9 + 6 = 15, exactly on the edge, and is
// dropped. Height 5000 has room for more, but the list ends at 16.
TEST(CinemaHorizonGeometry, strokesStopAtTheBottomEdge)
{
    struct Case {
        double height;
        size_t strokes;
    };
    // Stroke i lies at 0.6 h + 6 + 7 i + 1.6 i²; the first at or past the
    // bottom ends the list.
    for (auto [height, strokes] : { Case { 20, 1 }, Case { 15, 0 }, Case { 10, 0 }, Case { 1, 0 },
             Case { 100, 3 }, Case { 5000, 16 } }) {
        CinemaHorizonGeometry geometry { 400, height };
        EXPECT_EQ(geometry.reflections(1, 0).size(), strokes) << "height " << height;
    }
}

TEST(CinemaHorizonGeometry, theTopStrokeIsBrightestAndEachBelowFades)
{
    // A view tall enough for all sixteen strokes.
    CinemaHorizonGeometry geometry { 1920, 1200 };
    auto strokes = geometry.reflections(1, 12.5);
    ASSERT_EQ(strokes.size(), 16u);
    EXPECT_DOUBLE_EQ(strokes.front().opacity, 0.7);
    EXPECT_DOUBLE_EQ(strokes.back().opacity, 0.175);
    EXPECT_DOUBLE_EQ(strokes.front().y, 0.6 * 1200 + 6);
    // With i = 15 this is 720 + 6 + 105 + 360 = 1191, just inside the 1200-point view.
    EXPECT_DOUBLE_EQ(strokes.back().y, 0.6 * 1200 + 6 + 7 * 15 + 1.6 * 225);
    // A 1080-point screen has room for fifteen.
    EXPECT_EQ((CinemaHorizonGeometry { 1920, 1080 }).reflections(1, 0).size(), 15u);
    EXPECT_DOUBLE_EQ(strokes.back().thickness, 2.5 + 0.25 * 15);
    // Half a sun halves the light: 0.5 × 0.7 = 0.35 is the brightest that a stroke may be here.
    for (const auto& stroke : geometry.reflections(0.5, 12.5))
        EXPECT_LE(stroke.opacity, 0.35);
}

TEST(CinemaHorizonGeometry, aHiddenSunShowsNoDiscAndLightsNothing)
{
    CinemaHorizonGeometry geometry { 1920, 1080 };
    EXPECT_EQ(geometry.sunVisibleHeight(0), 0);
    EXPECT_EQ(CinemaHorizonGeometry::glowOpacity(0), 0);
    for (const auto& stroke : geometry.reflections(0, 3))
        EXPECT_EQ(stroke.opacity, 0);
    // At sun 1 exactly the upper half shows, its flat side on the line.
    EXPECT_DOUBLE_EQ(geometry.sunCenterY(1), geometry.horizonY());
    // The disc's centre sits on the horizon at sun 1, so the visible height equals one radius and
    // not the whole diameter.
    EXPECT_DOUBLE_EQ(geometry.sunVisibleHeight(1), geometry.sunRadius());
    // At sun 0 the disc's top lies 0.1 r under the horizon.
    EXPECT_NEAR(geometry.sunCenterY(0) - geometry.sunRadius() - geometry.horizonY(), 0.1 * geometry.sunRadius(), 1e-9);
}

TEST(CinemaHorizonGeometry, theSunRadiusComesFromTheSmallerSide)
{
    EXPECT_DOUBLE_EQ((CinemaHorizonGeometry { 1920, 1080 }).sunRadius(), 0.16 * 1080);
    EXPECT_DOUBLE_EQ((CinemaHorizonGeometry { 300, 800 }).sunRadius(), 0.16 * 300);
}

TEST(CinemaHorizonGeometry, theSweepLiesOutsideAtBothEnds)
{
    CinemaHorizonGeometry geometry { 1000, 500 };
    // A negative progress stands for no sweep at all, while 0 already counts as one, even though
    // its offset still lies a full width to the left.
    EXPECT_FALSE(CinemaHorizonGeometry::hasSweep(-1));
    EXPECT_FALSE(CinemaHorizonGeometry::hasSweep(-0.01));
    EXPECT_TRUE(CinemaHorizonGeometry::hasSweep(0));
    EXPECT_DOUBLE_EQ(geometry.sweepOffset(0), -1000);
    // The three offsets fit width × (2p − 1): −1000 at 0, centred at 0.5 and +1000 at 1.
    EXPECT_DOUBLE_EQ(geometry.sweepOffset(0.5), 0);
    EXPECT_DOUBLE_EQ(geometry.sweepOffset(1), 1000);
}

TEST(CinemaHorizonGeometry, stillStrokesTakeTheirRestingShape)
{
    CinemaHorizonGeometry geometry { 400, 300 };
    const double r = geometry.sunRadius();
    // Time 0 removes the movement, so length and position depend on the stroke's index alone.
    auto strokes = geometry.reflections(1, 0);
    ASSERT_FALSE(strokes.empty());
    for (size_t i = 0; i < strokes.size(); ++i) {
        // For the first stroke, r = 0.16 × 300 = 48 gives 2.2 × 48 × 0.7 = 73.92, so its left end
        // lies at 200 − 36.96 = 163.04, where 200 is half the width.
        double length = 2.2 * r * (1 - i / 22.0) * (0.7 + 0.3 * std::sin(double(i)));
        EXPECT_NEAR(strokes[i].length, length, 1e-9);
        EXPECT_NEAR(strokes[i].x, 200 - length / 2 + 8 * std::sin(1.7 * i), 1e-9);
    }
}

TEST(TVIntroLayout, screenSizesGiveTheBandTheTypeAndTheWordmark)
{
    struct Case {
        double width;
        double height;
        double band;
        double scale;
        double wordmark;
        double bottom;
    };
    // The numbers agree with a band of width / 2.39 (1920 gives 803.35), a wordmark of 58 × scale
    // (81.2) and a bottom of half the space outside the band plus 40 × scale: 138.33 + 56 =
    // 194.33. The tolerances are half of the last digit written here.
    for (const auto& c : { Case { 1920, 1080, 803.35, 1.4, 81.2, 194.33 }, Case { 1280, 720, 535.56, 1.0286, 59.66, 133.36 } }) {
        auto layout = TVIntroLayout::make(c.width, c.height);
        EXPECT_NEAR(layout.bandHeight, c.band, 0.005) << c.width;
        EXPECT_NEAR(layout.typeScale, c.scale, 0.00005) << c.width;
        EXPECT_NEAR(layout.wordmarkSize, c.wordmark, 0.005) << c.width;
        EXPECT_NEAR(layout.wordmarkBottom, c.bottom, 0.005) << c.width;
    }
}

TEST(TVIntroLayout, aScreenWiderThanTheCinemaFormatKeepsTheWordmarkOnIt)
{
    // Both screens are wider than 2.39 to 1: 3840 / 2.39 is about 1607, more than the height of
    // 1080. The band is held to the screen height, so no space is left beneath it.
    for (auto [width, height] : { std::pair { 3840.0, 1080.0 }, std::pair { 5120.0, 1440.0 } }) {
        auto layout = TVIntroLayout::make(width, height);
        EXPECT_DOUBLE_EQ(layout.bandHeight, height);
        // With nothing under the band, only the margin of 40 × 1.4 = 56 remains. Taking the
        // unlimited band height instead would push the wordmark below the screen.
        EXPECT_DOUBLE_EQ(layout.wordmarkBottom, 40 * 1.4);
        EXPECT_GE(layout.wordmarkBottom, 0);
        EXPECT_LE(layout.wordmarkBottom + layout.wordmarkSize * 1.5, height);
    }
}

TEST(TVIntroLayout, theBandOpensFromASlitToTheWholeView)
{
    auto layout = TVIntroLayout::make(1920, 1080);
    // The first argument opens the slit to the band, the second widens the band to the full
    // height. At the start the slit is 2 high but has no width yet.
    EXPECT_DOUBLE_EQ(layout.visibleHeight(0, 0), 2);
    EXPECT_DOUBLE_EQ(layout.slitWidth(0), 0);
    EXPECT_DOUBLE_EQ(TVIntroLayout::slitOpacity(0), 1);
    EXPECT_NEAR(layout.visibleHeight(1, 0), 803.35, 0.005);
    EXPECT_DOUBLE_EQ(layout.slitWidth(1), 1920);
    EXPECT_DOUBLE_EQ(TVIntroLayout::slitOpacity(1), 0);
    EXPECT_DOUBLE_EQ(layout.visibleHeight(1, 1), 1080);
    // Halfway through the second step the height is the mean of band and screen, about 941.7.
    EXPECT_NEAR(layout.visibleHeight(1, 0.5), (803.35 + 1080) / 2, 0.005);
    // A view too small for the slit still shows it.
    EXPECT_DOUBLE_EQ(TVIntroLayout::make(3, 1).visibleHeight(1, 0), 2);
}

TEST(CinemaMarkGeometry, theHomeEmblemMeasures)
{
    CinemaMarkGeometry mark { 72 };
    // The height is a rounded figure and gets a wider tolerance; the others are exact shares of
    // the width: 0.14, 0.12 and 0.04 times 72.
    EXPECT_NEAR(mark.height(), 37.66, 0.005);
    EXPECT_NEAR(mark.cornerRadius(), 10.08, 1e-9);
    EXPECT_NEAR(mark.shadowBlur(), 8.64, 1e-9);
    EXPECT_NEAR(mark.shadowOffset(), 2.88, 1e-9);
}

TEST(TVWordmarkGeometry, spacingAndTrackingFollowTheSize)
{
    TVWordmarkGeometry small { 16 };
    // Everything scales with the size: 0.22 × 16 = 3.52 for the spacing, and −0.02 and −0.01 times
    // 16 for the trackings, which are negative and so draw the letters closer together.
    EXPECT_NEAR(small.spacing(), 3.52, 1e-9);
    EXPECT_NEAR(small.nameTracking(), -0.32, 1e-9);
    EXPECT_NEAR(small.cinemaTracking(), -0.16, 1e-9);
    EXPECT_NEAR((TVWordmarkGeometry { 81.2 }).spacing(), 17.864, 1e-9);
}

TEST(TVBackdropLook, theSettingValueChoosesTheLook)
{
    struct Case {
        std::string value;
        bool photoReadable;
        TVBackdropLook look;
    };
    // Values must match exactly: another case, a leading space or an empty string falls back to
    // grey. The readable flag matters for "photo", where an unreadable picture also gives grey; it
    // does not rescue "Sombre".
    for (const auto& c : {
             Case { "auto", false, TVBackdropLook::horizon },
             Case { "jour", false, TVBackdropLook::horizon },
             Case { "coucher", false, TVBackdropLook::horizon },
             Case { "brume", false, TVBackdropLook::horizon },
             Case { "nuit", false, TVBackdropLook::horizon },
             Case { "sombre", false, TVBackdropLook::dark },
             Case { "photo", true, TVBackdropLook::photo },
             Case { "photo", false, TVBackdropLook::grey },
             Case { "gris", false, TVBackdropLook::grey },
             Case { "", false, TVBackdropLook::grey },
             Case { "Auto", false, TVBackdropLook::grey },
             Case { "Sombre", true, TVBackdropLook::grey },
             Case { " nuit", false, TVBackdropLook::grey },
         }) {
        // The quotes make an empty value or a leading space visible in the failure message.
        EXPECT_EQ(tvBackdropLook(c.value, c.photoReadable), c.look) << '"' << c.value << '"';
    }
}

}
}
