// The globe's geometry and assembly as numbers, and what the globe, the
// crystal and the logo mark draw, read back from cairo pictures (no display
// needed for those).
#include "design/BrandGeometry.h"
#include "design/CairoDrawing.h"
#include "design/CrystalMark.h"
#include "design/QuilmLogoMark.h"
#include "design/VantrelGlobe.h"
#include "design/VnGlobeShapes.h"
#include "design/VnPalette.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <memory>

namespace vantrel {

namespace {

// A globe drawn on a transparent picture, read pixel by pixel.
class GlobePicture {
public:
    explicit GlobePicture(const VantrelGlobe::Look& look)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(look.size), static_cast<int>(look.size)))
    {
        cairo_t* cr = cairo_create(m_surface);
        VantrelGlobe::drawBody(cr, look);
        cairo_destroy(cr);
        cairo_surface_flush(m_surface);
    }
    ~GlobePicture() { cairo_surface_destroy(m_surface); }

    // Alpha at a point, 0…255.
    int alpha(double x, double y) const { return channel(x, y, 24); }
    int red(double x, double y) const { return channel(x, y, 16); }
    int green(double x, double y) const { return channel(x, y, 8); }
    int blue(double x, double y) const { return channel(x, y, 0); }

    bool fullyTransparent() const
    {
        int width = cairo_image_surface_get_width(m_surface);
        int height = cairo_image_surface_get_height(m_surface);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (alpha(x, y) != 0)
                    return false;
            }
        }
        return true;
    }

    // Every byte of the picture.
    std::vector<unsigned char> bytes() const
    {
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        size_t length = static_cast<size_t>(cairo_image_surface_get_stride(m_surface)) * cairo_image_surface_get_height(m_surface);
        return { data, data + length };
    }

private:
    int channel(double x, double y, int shift) const
    {
        int column = static_cast<int>(std::floor(x));
        int row = static_cast<int>(std::floor(y));
        const unsigned char* data = cairo_image_surface_get_data(m_surface);
        int stride = cairo_image_surface_get_stride(m_surface);
        auto pixel = *reinterpret_cast<const uint32_t*>(data + row * stride + column * 4);
        return static_cast<int>((pixel >> shift) & 0xFF);
    }

    cairo_surface_t* m_surface;
};

// The unit normal of the band curve at t, pointing up (y grows downward).
VnPoint upwardNormal(const CubicSegment& curve, double t)
{
    VnPoint a = curve.pointAt(std::max(0.0, t - 0.001));
    VnPoint b = curve.pointAt(std::min(1.0, t + 0.001));
    double dx = b.x - a.x;
    double dy = b.y - a.y;
    double length = std::hypot(dx, dy);
    return { dy / length, -dx / length };
}

}

TEST(BrandMarksTests, theDiscSitsALittleRightOfTheRectanglesCentre)
{
    auto globe = GlobeGeometry::inRect({ 0, 0, 270, 300 });
    EXPECT_DOUBLE_EQ(globe.r, 100);
    EXPECT_DOUBLE_EQ(globe.center.x, 137);
    EXPECT_DOUBLE_EQ(globe.center.y, 150);

    // The shortest side decides, wherever the rectangle is.
    auto wide = GlobeGeometry::inRect({ 10, 20, 540, 54 });
    EXPECT_DOUBLE_EQ(wide.r, 20);
    EXPECT_DOUBLE_EQ(wide.center.x, 10 + 270 + 0.4);
    EXPECT_DOUBLE_EQ(wide.center.y, 47);
}

TEST(BrandMarksTests, assemblyMovesTheHalvesFirstAndTheBandLast)
{
    struct Case {
        double assemble;
        double upper;
        double lower;
        double band;
    };
    const Case cases[] = {
        { 0, 0, 0, 0 },
        { 0.3, 0.875, 1 - std::pow(1 - 0.22 / 0.6, 3), 0 },
        { 0.42, 1 - std::pow(0.3, 3), 1 - std::pow(1 - 0.34 / 0.6, 3), 0 },
        { 0.6, 1, 1 - std::pow(1 - 0.52 / 0.6, 3), 1 - std::pow(1 - 0.18 / 0.58, 3) },
        { 1, 1, 1, 1 },
        // Beyond 1 is 1; below 0 is 0; nonsense is nothing.
        { 1.7, 1, 1, 1 },
        { -0.5, 0, 0, 0 },
        { std::nan(""), 0, 0, 0 },
    };
    for (const auto& testCase : cases) {
        auto progress = GlobeProgress::forAssemble(testCase.assemble);
        EXPECT_NEAR(progress.upper, testCase.upper, 1e-12) << testCase.assemble;
        EXPECT_NEAR(progress.lower, testCase.lower, 1e-12) << testCase.assemble;
        EXPECT_NEAR(progress.band, testCase.band, 1e-12) << testCase.assemble;
    }
    EXPECT_NEAR(GlobeProgress::forAssemble(0.3).lower, 0.746, 0.001);
}

TEST(BrandMarksTests, theBandRunsFromOutsideTheDiscToOutsideItAndCutsItInTwo)
{
    VnPoint center { 50, 40 };
    double r = 10;
    CubicSegment curve = bandCurve(center, r);
    EXPECT_NEAR(curve.start.x, 50 - 11.133, 1e-9);
    EXPECT_NEAR(curve.start.y, 40 + 1.105, 1e-9);
    EXPECT_NEAR(curve.end.x, 50 + 10.718, 1e-9);
    EXPECT_NEAR(curve.end.y, 40 - 1.124, 1e-9);
    // Both ends lie outside the disc, the middle sags under the centre.
    EXPECT_GT(std::hypot(curve.start.x - 50, curve.start.y - 40), r);
    EXPECT_GT(std::hypot(curve.end.x - 50, curve.end.y - 40), r);
    EXPECT_GT(curve.pointAt(0.5).y, 40);

    auto crossings = bandCrossings(center, r);
    ASSERT_TRUE(crossings);
    for (double t : { crossings->first, crossings->second }) {
        VnPoint point = curve.pointAt(t);
        EXPECT_NEAR(std::hypot(point.x - 50, point.y - 40), r, 1e-6);
    }

    // The half outlines: the band's inside part, then the edge of the disc
    // over the top (upper) or under the bottom (lower).
    for (bool upper : { true, false }) {
        VnPath half = globeHalfPath(upper, center, r);
        ASSERT_EQ(half.elements.size(), 4u);
        EXPECT_EQ(half.elements[0].kind, VnPath::Kind::move);
        EXPECT_EQ(half.elements[1].kind, VnPath::Kind::cubic);
        EXPECT_EQ(half.elements[2].kind, upper ? VnPath::Kind::arcNegative : VnPath::Kind::arc);
        EXPECT_EQ(half.elements[3].kind, VnPath::Kind::close);
    }

    VnPath beyond = bandHalfPath(false, center, r);
    ASSERT_EQ(beyond.elements.size(), 7u);
    EXPECT_EQ(beyond.elements[3].points[0].x, 50 + 200);
    EXPECT_EQ(beyond.elements[3].points[0].y, 40 + 200);
    EXPECT_EQ(beyond.elements[6].kind, VnPath::Kind::close);
}

TEST(BrandMarksTests, aTrimFollowsTheLengthOfTheCurveNotItsParameter)
{
    CubicSegment curve = bandCurve({ 0, 0 }, 100);
    double total = curve.length();
    for (double fraction : { 0.1, 0.25, 0.5, 0.9 }) {
        auto part = curve.trimmed(0, fraction);
        ASSERT_TRUE(part) << fraction;
        EXPECT_NEAR(part->length(), total * fraction, total * 0.002) << fraction;
        EXPECT_NEAR(part->start.x, curve.start.x, 1e-9);
    }
    auto middle = curve.trimmed(0.25, 0.75);
    ASSERT_TRUE(middle);
    EXPECT_NEAR(middle->length(), total / 2, total * 0.002);

    auto whole = curve.trimmed(0, 1);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->end, curve.end);
    // Nothing to draw: no segment, so no round cap can leave a dot.
    EXPECT_FALSE(curve.trimmed(0, 0));
    EXPECT_FALSE(curve.trimmed(0.6, 0.4));
    EXPECT_FALSE(curve.trimmed(-1, -0.5));
}

TEST(BrandMarksTests, theRampsAreMadeOnceFromTheirHexTexts)
{
    const auto& cool = VnPalette::coolRamp();
    ASSERT_EQ(cool.size(), 6u);
    EXPECT_EQ(cool.front().color.hexString(), "#4060CD");
    EXPECT_EQ(cool.back().color.hexString(), "#F1DEB8");
    EXPECT_DOUBLE_EQ(cool[2].location, 0.69);
    const auto& warm = VnPalette::warmRamp();
    ASSERT_EQ(warm.size(), 5u);
    EXPECT_EQ(warm.front().color.hexString(), "#F8CB72");
    EXPECT_EQ(warm.back().color.hexString(), "#E05A80");
    EXPECT_EQ(&VnPalette::coolRamp(), &cool);
}

TEST(BrandMarksTests, anUnassembledGlobeDrawsNothingAtAll)
{
    // Not even the dot a round cap leaves on an empty stroke.
    GlobePicture nothing({ .size = 108, .assemble = 0, .shine = -1, .shadow = true, .rim = true });
    EXPECT_TRUE(nothing.fullyTransparent());
    GlobePicture negative({ .size = 108, .assemble = -3, .shine = -1, .rim = true });
    EXPECT_TRUE(negative.fullyTransparent());
}

TEST(BrandMarksTests, aGapSeparatesTheHalvesAlongTheWholeCurve)
{
    double size = 270;
    auto globe = GlobeGeometry::inRect({ 0, 0, size, size });
    CubicSegment curve = bandCurve(globe.center, globe.r);
    double r = globe.r;

    // Half way: the halves are nearly in place, the band has not gone far.
    GlobePicture assembling({ .size = size, .assemble = 0.5, .shine = -1, .rim = true });
    auto progress = GlobeProgress::forAssemble(0.5);
    ASSERT_LT(progress.band, 0.5);
    double late = curve.parameterAtLength(0.8);
    VnPoint onCurve = curve.pointAt(late);
    EXPECT_EQ(assembling.alpha(onCurve.x, onCurve.y), 0) << "the band's track ahead of the band";
    VnPoint normal = upwardNormal(curve, late);
    // Inside the gap on either side of the centre line, then inside each half.
    for (double side : { 0.2, -0.2 })
        EXPECT_EQ(assembling.alpha(onCurve.x + normal.x * side * r, onCurve.y + normal.y * side * r), 0) << side;
    EXPECT_EQ(assembling.alpha(onCurve.x + normal.x * 0.45 * r, onCurve.y + normal.y * 0.45 * r), 255);

    // Complete, without the rim: the band covers the middle of the gap,
    // and its edges show on both sides.
    GlobePicture complete({ .size = size, .assemble = 1, .shine = -1, .rim = false });
    double middle = curve.parameterAtLength(0.5);
    VnPoint centre = curve.pointAt(middle);
    normal = upwardNormal(curve, middle);
    EXPECT_EQ(complete.alpha(centre.x, centre.y), 255);
    Color coral = VnPalette::coral();
    EXPECT_NEAR(complete.red(centre.x, centre.y), coral.r * 255, 2);
    EXPECT_NEAR(complete.green(centre.x, centre.y), coral.g * 255, 2);
    for (double side : { 0.23, -0.23 })
        EXPECT_EQ(complete.alpha(centre.x + normal.x * side * r, centre.y + normal.y * side * r), 0) << side;

    // With the rim, the white covers the gap's inner part.
    GlobePicture rimmed({ .size = size, .assemble = 1, .shine = -1, .rim = true });
    EXPECT_EQ(rimmed.alpha(centre.x + normal.x * 0.21 * r, centre.y + normal.y * 0.21 * r), 255);
    EXPECT_EQ(rimmed.red(centre.x + normal.x * 0.21 * r, centre.y + normal.y * 0.21 * r), 255);
}

TEST(BrandMarksTests, theHighlightLightsOnlyTheDisc)
{
    double size = 270;
    auto globe = GlobeGeometry::inRect({ 0, 0, size, size });
    GlobePicture plain({ .size = size, .shine = -1 });
    GlobePicture lit({ .size = size, .shine = 0.5 });
    // Through the centre of the disc, in the upper half: lighter.
    double x = globe.center.x;
    double y = globe.center.y - 0.6 * globe.r;
    EXPECT_GT(lit.red(x, y) + lit.green(x, y) + lit.blue(x, y), plain.red(x, y) + plain.green(x, y) + plain.blue(x, y) + 60);
    // Outside the disc nothing shows, even where the light band passes.
    EXPECT_EQ(lit.alpha(globe.center.x + 0.39 * globe.r, globe.center.y - 1.2 * globe.r), 0);
    // Any negative shine is no highlight, to the byte.
    GlobePicture negative({ .size = size, .shine = -0.01 });
    EXPECT_EQ(negative.bytes(), plain.bytes());
    // Shine 0 puts it left of the disc, outside: the disc is unchanged.
    GlobePicture left({ .size = size, .shine = 0 });
    EXPECT_EQ(left.red(globe.center.x, y), plain.red(globe.center.x, y));
}

TEST(BrandMarksTests, theReflectionFlagChangesNothingDrawn)
{
    GlobePicture with({ .size = 81, .shine = 0.4, .reflection = true });
    GlobePicture without({ .size = 81, .shine = 0.4, .reflection = false });
    EXPECT_EQ(with.bytes(), without.bytes());
}

TEST(BrandMarksTests, theShapesShareTheGlobesGeometry)
{
    VnRect rect { 0, 0, 270, 300 };
    VnPath disc = VnGlobeDisc {}.path(rect);
    ASSERT_EQ(disc.elements.size(), 1u);
    EXPECT_EQ(disc.elements[0].kind, VnPath::Kind::circle);
    EXPECT_DOUBLE_EQ(disc.elements[0].points[0].x, 137);
    EXPECT_DOUBLE_EQ(disc.elements[0].points[1].x, 100);
    VnPath band = VnBandCurve {}.path(rect);
    ASSERT_EQ(band.elements.size(), 2u);
    EXPECT_NEAR(band.elements[0].points[0].x, 137 - 111.33, 1e-9);
    EXPECT_FALSE(VnGlobeHalf { true }.path(rect).empty());
    // A shape in an empty rectangle is empty, not a crash.
    EXPECT_TRUE(VnGlobeHalf { false }.path({ 0, 0, 0, 0 }).empty());
}

TEST(BrandMarksTests, theCrystalsShadowIsLighterOnSmallTiles)
{
    struct Case {
        double size;
        double opacity;
    };
    for (auto testCase : { Case { 30, 0.08 }, Case { 40, 0.08 }, Case { 41, 0.14 }, Case { 128, 0.14 } })
        EXPECT_DOUBLE_EQ(CrystalMark::shadowOpacity(testCase.size), testCase.opacity) << testCase.size;
    // Its disc is 0.511 of the tile across.
    double globe = CrystalMark::globeSize(200);
    EXPECT_NEAR(2 * GlobeGeometry::inRect({ 0, 0, globe, globe }).r, 0.511 * 200, 1e-9);
}

TEST(BrandMarksTests, theLogoMarkGrowsInAndFadesIn)
{
    struct Case {
        double grow;
        double scale;
        double opacity;
    };
    const Case cases[] = {
        { 0, 0.7, 0 },
        { 1.0 / 3, 0.8, 0.5 },
        { 2.0 / 3, 0.9, 1 },
        { 1, 1, 1 },
        // Not clamped: it keeps growing.
        { 1.5, 1.15, 1 },
        { -1, 0.4, 0 },
    };
    for (const auto& testCase : cases) {
        EXPECT_NEAR(QuilmLogoMark::scaleFor(testCase.grow), testCase.scale, 1e-12) << testCase.grow;
        EXPECT_NEAR(QuilmLogoMark::opacityFor(testCase.grow), testCase.opacity, 1e-12) << testCase.grow;
    }
}

}
