// The film's frame maths, the aurora's palette and mesh, and the traced
// outline of the mark: plain values for any time and size.
#include "design/BrandGeometry.h"
#include "onboarding/Aurora.h"
#include "onboarding/FilmFrame.h"
#include "onboarding/FilmShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantrel::test {
namespace {

// Holds the film's calculations to worked numbers, without a window or the toolkit. FilmFrame::at
// turns a time and a size into the values of one frame, and wordRise does the same for one word of
// the tagline; the aurora's functions give colours and mesh points, and the outline's functions
// give lists of points that are measured by length and position. Each test computes its own
// inputs, so none depends on another having run. Values that must settle at a limit are mostly
// compared exactly, curves and geometry within a tolerance.
TEST(FilmFrame, atZeroNothingOfTheFilmIsVisible)
{
    FilmFrame f = FilmFrame::at(0, 1280, 800);
    EXPECT_EQ(f.cardOpacity, 0);
    EXPECT_EQ(f.outlineOpacity, 0);
    EXPECT_EQ(FilmFrame::wordRise(0, 0), 0);
    EXPECT_EQ(f.arrowOpacity, 0);
    EXPECT_FALSE(f.arrowTakesClicks);
    EXPECT_FALSE(f.skipVisible);
}

TEST(FilmFrame, passerShowsStrictlyBetweenItsTwoTimes)
{
    struct Case {
        double t;
        bool visible;
    };
    // The two edges, 1.2 and 7.4, already count as hidden, while 0.1 s inside either of them the
    // button shows.
    for (auto item : { Case { 1.2, false }, Case { 1.3, true }, Case { 4.0, true }, Case { 7.3, true }, Case { 7.4, false }, Case { 0.0, false }, Case { 9.0, false } })
        EXPECT_EQ(FilmFrame::at(item.t, 1280, 800).skipVisible, item.visible) << item.t;
}

TEST(FilmFrame, fromFourSecondsTheCardIsExactlyTheAreaWithSmallCornersAndNoTiltBlurOrGlow)
{
    // 4.0 is the very first moment at full size and 30.0 lies long after the film's last movement,
    // so the values have to be reached on time and then stay.
    for (double t : { 4.0, 4.6, 6.2, 8.15, 30.0 }) {
        FilmFrame f = FilmFrame::at(t, 1280, 800);
        EXPECT_EQ(f.b, 1) << t;
        EXPECT_DOUBLE_EQ(f.cardWidth, 1280) << t;
        EXPECT_DOUBLE_EQ(f.cardHeight, 800) << t;
        EXPECT_DOUBLE_EQ(f.cornerRadius, 14) << t;
        EXPECT_DOUBLE_EQ(f.tiltDegrees, 0) << t;
        EXPECT_DOUBLE_EQ(f.cardBlur, 0) << t;
        EXPECT_DOUBLE_EQ(f.glowOpacity, 0) << t;
        EXPECT_DOUBLE_EQ(f.shadowOpacity, 0) << t;
        EXPECT_EQ(f.cardOpacity, 1) << t;
    }
    // Before it grows the card is a breathing disc of about 30 % of the
    // smaller side, tilted.
    FilmFrame small = FilmFrame::at(2.0, 1280, 800);
    EXPECT_EQ(small.b, 0);
    // 0.3 × 800 is 240; the tolerance of 1 leaves room for the breathing.
    EXPECT_NEAR(small.card, 0.3 * 800, 1);
    // A radius of half the smaller side is what makes the card round.
    EXPECT_DOUBLE_EQ(small.cornerRadius, std::min(small.cardWidth, small.cardHeight) / 2);
    EXPECT_NEAR(small.tiltDegrees, 12 * std::sin(1.8), 1e-9);
}

TEST(FilmFrame, theOutlineStaysTransparentUntilItStartsDrawing)
{
    for (double t : { 0.0, 2.0, 4.0, 4.05 })
        EXPECT_EQ(FilmFrame::at(t, 1280, 800).outlineOpacity, 0) << t;
    // Between 4.05 and 4.1 the opacity goes from nothing to nearly full: the line appears by being
    // drawn, not by fading in.
    EXPECT_GT(FilmFrame::at(4.1, 1280, 800).outlineOpacity, 0.99);
    // It dissolves from 6 s and is gone at 6.7 s.
    EXPECT_NEAR(FilmFrame::at(6.35, 1280, 800).outlineOpacity, 0.5, 1e-9);
    EXPECT_EQ(FilmFrame::at(6.7, 1280, 800).outlineOpacity, 0);
}

TEST(FilmFrame, theArrowTakesClicksThenReturnAtItsThresholds)
{
    // The first time at which a flag holds, found by bisection.
    auto threshold = [](auto holds) {
        // Bisection needs the flag to be false at the lower bound, true at the upper one, and to
        // change only once between them.
        double low = 7.55;
        double high = 8.2;
        // Sixty halvings shrink the 0.65 s interval below what a double can tell apart at these
        // times.
        for (int step = 0; step < 60; ++step) {
            double middle = (low + high) / 2;
            (holds(FilmFrame::at(middle, 1280, 800)) ? high : low) = middle;
        }
        // The upper bound is the side on which the flag was last seen to hold.
        return high;
    };
    // The time at which 1 − (1 − p)³ reaches one half, with p running from 0 to 1 over 0.6 s from
    // 7.55: p = 1 − ∛0.5 ≈ 0.206, which gives 7.55 + 0.124 = 7.674.
    EXPECT_NEAR(threshold([](const FilmFrame& f) { return f.arrowTakesClicks; }), 7.55 + 0.6 * (1 - std::cbrt(0.5)), 1e-6);
    EXPECT_NEAR(threshold([](const FilmFrame& f) { return f.arrowTakesClicks; }), 7.674, 1e-3);
    // On the same curve p is (7.872 − 7.55) / 0.6 ≈ 0.537 here, and 1 − 0.463³ ≈ 0.9, so Return
    // works later than the pointer does.
    EXPECT_NEAR(threshold([](const FilmFrame& f) { return f.arrowTakesReturn; }), 7.872, 1e-3);
    FilmFrame shown = FilmFrame::at(8.15, 1280, 800);
    EXPECT_EQ(shown.arrowOpacity, 1);
    EXPECT_EQ(shown.arrowScale, 1);
    EXPECT_DOUBLE_EQ(shown.arrowY, 400 + 80);
}

TEST(FilmFrame, aNarrowWindowSizesEverythingFromItsWidth)
{
    // The smaller side, 400, sets the sizes and offsets, while vertical positions start from half
    // the height, 450. The tagline is 0.02 × 400 = 8 above that middle and the arrow 0.1 × 400 =
    // 40 below it.
    FilmFrame tall = FilmFrame::at(7.0, 400, 900);
    EXPECT_EQ(tall.m, 400);
    EXPECT_DOUBLE_EQ(tall.wordSize, 0.066 * 400);
    EXPECT_DOUBLE_EQ(tall.wordSpacing, 0.018 * 400);
    EXPECT_DOUBLE_EQ(tall.outlineSide, 0.34 * 400);
    EXPECT_DOUBLE_EQ(tall.taglineY, 450 - 8);
    EXPECT_DOUBLE_EQ(tall.arrowY, 450 + 40);
    EXPECT_NEAR(FilmFrame::at(2.0, 400, 900).card, 0.3 * 400, 1);
}

TEST(FilmFrame, theTaglineRisesWordByWord)
{
    // Only spaces separate words: the comma stays with its word and the apostrophe does not split.
    EXPECT_EQ(FilmFrame::words("Le web, à l'équilibre."), (std::vector<std::string> { "Le", "web,", "à", "l'équilibre." }));
    // Leading, trailing and repeated spaces produce no empty words, which would otherwise take a
    // turn in the word-by-word delay.
    EXPECT_EQ(FilmFrame::words("  deux   mots "), (std::vector<std::string> { "deux", "mots" }));
    EXPECT_EQ(FilmFrame::words("Bienvenue"), (std::vector<std::string> { "Bienvenue" }));
    EXPECT_TRUE(FilmFrame::words("").empty());
    // Word i starts at 6.45 + 0.14 i and is in place 0.7 s later.
    for (int index = 0; index < 4; ++index) {
        // The last word, index 3, starts at 6.87 and is in place at 7.57.
        double start = 6.45 + 0.14 * index;
        EXPECT_EQ(FilmFrame::wordRise(start, index), 0) << index;
        EXPECT_GT(FilmFrame::wordRise(start + 0.01, index), 0) << index;
        EXPECT_LT(FilmFrame::wordRise(start + 0.69, index), 1) << index;
        EXPECT_EQ(FilmFrame::wordRise(start + 0.7, index), 1) << index;
    }
}

TEST(FilmFrame, theAuroraSlowsDownWithoutAJumpOnceTheCardHasGrown)
{
    EXPECT_DOUBLE_EQ(FilmFrame::at(1, 100, 100).auroraPhase, 2.4);
    EXPECT_NEAR(FilmFrame::at(3 - 1e-9, 100, 100).auroraPhase, FilmFrame::at(3, 100, 100).auroraPhase, 1e-6);
    // Three seconds at 2.4 make 7.2, then two seconds at 0.7 make 1.4. The slower rate is added to
    // the phase reached at 3 s; applying it to the whole time would make the aurora jump.
    EXPECT_DOUBLE_EQ(FilmFrame::at(5, 100, 100).auroraPhase, 7.2 + 1.4);
}

TEST(FilmFrame, oddTimesAndSizesGiveAQuietFrame)
{
    // Infinity is treated like the other unusable times, as a film not yet begun rather than one
    // long over.
    for (double t : { -5.0, std::nan(""), static_cast<double>(INFINITY) }) {
        FilmFrame f = FilmFrame::at(t, 1280, 800);
        EXPECT_EQ(f.cardOpacity, 0) << t;
        EXPECT_FALSE(f.skipVisible) << t;
    }
    // A negative height counts as zero, so no size in the frame goes below zero.
    FilmFrame empty = FilmFrame::at(5, 0, -10);
    EXPECT_EQ(empty.m, 0);
    EXPECT_EQ(empty.cardWidth, 0);
}

TEST(Aurora, thePaletteHasItsNineColoursRowByRow)
{
    const char* hex[] { "#EEF1FC", "#4060CD", "#3448B8", "#9AB1E5", "#3D55D6", "#C9D3F6", "#E05A80", "#EB6371", "#F8CB72" };
    // An assertion that stops the test, because the loop below indexes nine entries.
    ASSERT_EQ(auroraPalette().size(), 9u);
    for (size_t index = 0; index < 9; ++index)
        EXPECT_EQ(auroraPalette()[index].hexString(), hex[index]) << index;
}

TEST(Aurora, theMeshKeepsItsCornersAndMovesItsInnerPoints)
{
    struct Case {
        double phase;
        std::array<VnPoint, 9> points;
    };
    auto s = [](double x) { return std::sin(x); };
    // The nine points run row by row. Corners stay put, the middle point of each edge slides along
    // that edge by up to 0.2, and the centre moves both ways by up to 0.26, so it stays between
    // 0.24 and 0.76. At phase 0 the sines show each point's offset; at phase 1 they also show its
    // speed, such as 1.7 − 1 = 0.7 for the left edge.
    Case cases[] {
        { 0, { { { 0, 0 }, { 0.5, 0 }, { 1, 0 }, { 0, 0.5 + 0.2 * s(1) }, { 0.5 + 0.26 * s(2), 0.5 + 0.26 * s(3) }, { 1, 0.5 + 0.2 * s(4) }, { 0, 1 }, { 0.5 + 0.2 * s(5), 1 }, { 1, 1 } } } },
        { 1, { { { 0, 0 }, { 0.5 + 0.2 * s(0.9), 0 }, { 1, 0 }, { 0, 0.5 + 0.2 * s(1.7) }, { 0.5 + 0.26 * s(3.1), 0.5 + 0.26 * s(3.8) }, { 1, 0.5 + 0.2 * s(4.6) }, { 0, 1 }, { 0.5 + 0.2 * s(5.75), 1 }, { 1, 1 } } } },
    };
    for (const auto& item : cases) {
        auto points = auroraMeshPoints(item.phase);
        for (size_t index = 0; index < 9; ++index) {
            // Single precision.
            EXPECT_NEAR(points[index].x, item.points[index].x, 1e-6) << item.phase << " #" << index;
            EXPECT_NEAR(points[index].y, item.points[index].y, 1e-6) << item.phase << " #" << index;
        }
    }
}

TEST(LogoOutline, eachShapeIsTrimmedToItsOwnEnd)
{
    struct Case {
        double progress;
        double upper;
        double lower;
        double band;
    };
    // The values follow 1.4p for the upper half, 1.4p − 0.2 for the lower and (p − 0.35) / 0.65
    // for the band, each held between 0 and 1. At p = 0.5 that is 0.7, 0.5 and about 0.23; 0.143
    // is just after the lower half starts and 0.35 is where the band is still at zero.
    for (auto item : { Case { 0, 0, 0, 0 }, Case { 0.5, 0.7, 0.5, 0.15 / 0.65 }, Case { 1, 1, 1, 1 }, Case { 0.143, 0.2002, 0.0002, 0 }, Case { 0.35, 0.49, 0.29, 0 } }) {
        auto strokes = LogoOutlineStrokes::forProgress(item.progress, 300);
        EXPECT_NEAR(strokes.upperEnd, item.upper, 1e-9) << item.progress;
        EXPECT_NEAR(strokes.lowerEnd, item.lower, 1e-9) << item.progress;
        EXPECT_NEAR(strokes.bandEnd, item.band, 1e-9) << item.progress;
    }
    // Nothing at 0; at 0.5 the drawn length is each shape's share.
    EXPECT_TRUE(LogoOutlineStrokes::forProgress(0, 300).runs.empty());
    VnRect square { 0, 0, 300, 300 };
    double upper = outlineLength(halfCutOutline(true, square));
    double lower = outlineLength(halfCutOutline(false, square));
    double band = outlineLength(bandOutline(square));
    EXPECT_NEAR(outlineLength(LogoOutlineStrokes::forProgress(1, 300).runs), upper + lower + band, 1e-3);
    // The ends are fractions of each shape's length, not of its number of points, so the three
    // lengths can be scaled and added.
    EXPECT_NEAR(outlineLength(LogoOutlineStrokes::forProgress(0.5, 300).runs), 0.7 * upper + 0.5 * lower + 0.15 / 0.65 * band, 1e-3);
    EXPECT_EQ(LogoOutlineStrokes::forProgress(0.5, 300).lineWidth, 3.6);
    // In proportion to the 3.6 at 300, a side of 50 would give 0.6; the width stops at 1.6
    // instead.
    EXPECT_EQ(LogoOutlineStrokes::forProgress(0.5, 50).lineWidth, 1.6);
}

TEST(LogoOutline, theHalvesLieInsideTheDiscOnTheirSideWithAGapAlongTheBand)
{
    VnRect square { 0, 0, 270, 270 };
    GlobeGeometry globe = GlobeGeometry::inRect(square);
    CubicSegment curve = bandCurve(globe.center, globe.r);
    // The band's y under a point's x (the curve is a function of x here).
    auto bandY = [&](double x) {
        // Searches the curve's parameter, which works because x grows along the curve. For an x
        // beyond either end the search settles on that end and returns its y.
        double low = 0;
        double high = 1;
        for (int step = 0; step < 60; ++step) {
            double middle = (low + high) / 2;
            (curve.pointAt(middle).x < x ? low : high) = middle;
        }
        return curve.pointAt(low).y;
    };
    for (bool upper : { true, false }) {
        auto rings = halfCutOutline(upper, square);
        ASSERT_FALSE(rings.empty()) << upper;
        for (const auto& ring : rings) {
            // A ring is closed by repeating its first point exactly, with no tolerance.
            EXPECT_EQ(ring.front(), ring.back());
            for (const auto& point : ring) {
                EXPECT_LE(std::hypot(point.x - globe.center.x, point.y - globe.center.y), globe.r + 1e-6);
                // y grows downwards, so the subtraction is turned round for the lower half and a
                // point on the wrong side gives a negative gap. Half the strip is about 0.287 r, a
                // little more than the 0.25 r asked for.
                double gap = (upper ? bandY(point.x) - point.y : point.y - bandY(point.x));
                // The strip along the band is 0.5737 r wide.
                EXPECT_GT(gap, 0.25 * globe.r) << upper << " at " << point.x << "," << point.y;
            }
        }
    }
    // The band's outline runs around its centre line at 0.3497 r / 2.
    for (const auto& ring : bandOutline(square)) {
        for (const auto& point : ring) {
            // Leaves out 0.2 r at both ends, where the outline turns round the band and comes
            // closer to its centre line.
            if (point.x > curve.start.x + 0.2 * globe.r && point.x < curve.end.x - 0.2 * globe.r) {
                // The distance is taken vertically, not at right angles to the sloping curve,
                // hence the wide tolerance around 0.175 r.
                EXPECT_NEAR(std::abs(point.y - bandY(point.x)), 0.3497 * globe.r / 2, 0.08 * globe.r);
            }
        }
    }
}

TEST(LogoOutline, theMarkIsCentredInASquareOfTheSmallerSideSlightlyRight)
{
    VnRect wide { 0, 0, 600, 300 };
    auto rings = halfCutOutline(true, wide);
    double minX = 1e9;
    double maxX = -1e9;
    for (const auto& ring : rings)
        for (const auto& point : ring) {
            minX = std::min(minX, point.x);
            maxX = std::max(maxX, point.x);
        }
    // The 300 square sits in the middle of the 600 width, so r is about 111.1 and the expected
    // centre 300 + 2.2.
    double r = 300 / 2.7;
    EXPECT_NEAR((minX + maxX) / 2, 300 + 0.02 * r, 0.03 * r);
    // A side of zero gives no rings at all rather than rings shrunk to a point, and trimming an
    // empty list gives an empty list.
    EXPECT_TRUE(halfCutOutline(true, { 0, 0, 0, 100 }).empty());
    EXPECT_TRUE(trimOutline({}, 0.5).empty());
}

}
}
