/*
 * Computes the mark's outlines as polylines and cuts them to a drawing progress. Curves and
 * circles are flattened to points, combined with Boost's polygon operations, and turned into
 * closed rings with a fixed starting point. unitShapes keeps the three results for a square of
 * side 1, so forProgress only has to trim them by length and scale the runs. Rings are consumed in
 * the order in which ringsOf lists them, so that order decides what appears first.
 */
#include "onboarding/FilmShapes.h"

// Boost's geometry reaches one of Boost's own deprecated headers, which
// would print its notice on every build.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#undef BOOST_ALLOW_DEPRECATED_HEADERS

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel {

namespace {

namespace bg = boost::geometry;
using BPoint = bg::model::d2::point_xy<double>;
using BPolygon = bg::model::polygon<BPoint>;
using BMulti = bg::model::multi_polygon<BPolygon>;
using BLine = bg::model::linestring<BPoint>;

constexpr int curveSteps = 96;
constexpr int circleSteps = 192;

BPoint toB(VnPoint point)
{
    return { point.x, point.y };
}

BLine flattenedCurve(const CubicSegment& curve)
{
    BLine line;
    for (int step = 0; step <= curveSteps; ++step)
        line.push_back(toB(curve.pointAt(static_cast<double>(step) / curveSteps)));
    return line;
}

BPolygon circlePolygon(VnPoint center, double r)
{
    BPolygon polygon;
    // The extra step returns to the starting angle and closes the ring. With 192 chords the
    // polygon strays from the circle by at most about 0.00013 * r, or 0.03 for a radius of 200.
    for (int step = 0; step <= circleSteps; ++step) {
        double angle = 2 * std::numbers::pi * step / circleSteps;
        polygon.outer().push_back({ center.x + r * std::cos(angle), center.y + r * std::sin(angle) });
    }
    // Boost's set operations expect closed rings in the polygon type's own orientation; correct()
    // sees to both.
    bg::correct(polygon);
    return polygon;
}

// The region on one side of the band: the curve, then far out and back.
BPolygon halfPolygon(bool upper, VnPoint center, double r)
{
    BPolygon polygon;
    for (const auto& point : flattenedCurve(bandCurve(center, r)))
        polygon.outer().push_back(point);
    // The closing lines of bandHalfPath, after its curve.
    VnPath path = bandHalfPath(upper, center, r);
    // Only the line elements are taken: the curve is already in the polygon in flattened form.
    for (const auto& element : path.elements) {
        if (element.kind == VnPath::Kind::line)
            polygon.outer().push_back(toB(element.points[0]));
    }
    polygon.outer().push_back(polygon.outer().front());
    bg::correct(polygon);
    return polygon;
}

// The band curve stroked with `width`: round ends; the curve is smooth, so
// its flattened joins are shallow and mitre joins add nothing.
BMulti strokedCurve(VnPoint center, double r, double width)
{
    BMulti result;
    // The distance counts per side, hence half the stroke's width.
    bg::strategy::buffer::distance_symmetric<double> distance(width / 2);
    bg::strategy::buffer::side_straight side;
    bg::strategy::buffer::join_miter join(10);
    bg::strategy::buffer::end_round end(48);
    bg::strategy::buffer::point_circle point(48);
    bg::buffer(flattenedCurve(bandCurve(center, r)), result, distance, side, join, end, point);
    return result;
}

// Each ring as a closed run starting from its leftmost point (ties: the
// topmost), so a trace always begins at the same place.
void appendRing(std::vector<Polyline>& rings, const BPolygon::ring_type& ring)
{
    // A closed ring repeats its first point, so fewer than four entries enclose no area.
    if (ring.size() < 4)
        return;
    Polyline points;
    // Boost's rings repeat the first point at the end.
    for (size_t index = 0; index + 1 < ring.size(); ++index)
        points.push_back({ ring[index].x(), ring[index].y() });
    auto first = std::min_element(points.begin(), points.end(), [](VnPoint lhs, VnPoint rhs) {
        return lhs.x < rhs.x || (lhs.x == rhs.x && lhs.y < rhs.y);
    });
    std::rotate(points.begin(), first, points.end());
    // Closes the run again, as the repeated point was left out before the rotation.
    points.push_back(points.front());
    rings.push_back(std::move(points));
}

std::vector<Polyline> ringsOf(const BMulti& shape)
{
    std::vector<Polyline> rings;
    for (const auto& polygon : shape) {
        // The outer edge comes before the holes, and a trace follows that order.
        appendRing(rings, polygon.outer());
        for (const auto& inner : polygon.inners())
            appendRing(rings, inner);
    }
    return rings;
}

double runLength(const Polyline& run)
{
    double total = 0;
    for (size_t index = 1; index < run.size(); ++index)
        total += std::hypot(run[index].x - run[index - 1].x, run[index].y - run[index - 1].y);
    return total;
}

// The unit shapes (a square of side 1), worked out once and scaled.
struct UnitShapes {
    std::vector<Polyline> upper;
    std::vector<Polyline> lower;
    std::vector<Polyline> band;
};

const UnitShapes& unitShapes()
{
    // The polygon operations run on the first call only; later calls return the same object, so
    // the reference stays valid between frames.
    static const UnitShapes shapes = [] {
        VnRect unit { 0, 0, 1, 1 };
        return UnitShapes { halfCutOutline(true, unit), halfCutOutline(false, unit), bandOutline(unit) };
    }();
    return shapes;
}

void appendScaled(std::vector<Polyline>& into, const std::vector<Polyline>& runs, double scale)
{
    for (const auto& run : runs) {
        Polyline scaled;
        scaled.reserve(run.size());
        for (const auto& point : run)
            scaled.push_back({ point.x * scale, point.y * scale });
        into.push_back(std::move(scaled));
    }
}

}

std::vector<Polyline> halfCutOutline(bool upper, const VnRect& rect)
{
    GlobeGeometry globe = GlobeGeometry::inRect(rect);
    if (!(globe.r > 0) || !std::isfinite(globe.r))
        return {};
    BMulti half;
    bg::intersection(circlePolygon(globe.center, globe.r), halfPolygon(upper, globe.center, globe.r), half);
    BMulti cut;
    // The cut is wider than the band that bandOutline draws: (0.5737 - 0.3497) / 2 leaves a gap of
    // 0.112 * r on each side between band and half.
    bg::difference(half, strokedCurve(globe.center, globe.r, 0.5737 * globe.r), cut);
    return ringsOf(cut);
}

std::vector<Polyline> bandOutline(const VnRect& rect)
{
    GlobeGeometry globe = GlobeGeometry::inRect(rect);
    if (!(globe.r > 0) || !std::isfinite(globe.r))
        return {};
    return ringsOf(strokedCurve(globe.center, globe.r, 0.3497 * globe.r));
}

double outlineLength(const std::vector<Polyline>& rings)
{
    double total = 0;
    for (const auto& ring : rings)
        total += runLength(ring);
    return total;
}

// Returns the first `fraction` of the total length, walking the rings one after another instead of
// shortening each. With rings of length 3 and 1, a fraction of 0.5 gives 2 units of the first ring
// and none of the second; 0.875 gives the whole first ring and half of the second. NaN, zero and
// negative fractions give an empty result. Rings must not be empty.
std::vector<Polyline> trimOutline(const std::vector<Polyline>& rings, double fraction)
{
    std::vector<Polyline> result;
    if (!(fraction > 0))
        return result;
    if (fraction >= 1)
        return rings;
    double left = outlineLength(rings) * fraction;
    for (const auto& ring : rings) {
        if (left <= 0)
            break;
        Polyline run;
        run.push_back(ring.front());
        for (size_t index = 1; index < ring.size() && left > 0; ++index) {
            VnPoint from = ring[index - 1];
            VnPoint to = ring[index];
            double chord = std::hypot(to.x - from.x, to.y - from.y);
            // A zero-length chord takes this branch, since `left` is above 0 here, so the division
            // in the other branch has a positive divisor.
            if (chord <= left) {
                run.push_back(to);
                left -= chord;
            } else {
                double within = left / chord;
                run.push_back({ from.x + (to.x - from.x) * within, from.y + (to.y - from.y) * within });
                left = 0;
            }
        }
        if (run.size() > 1)
            result.push_back(std::move(run));
    }
    return result;
}

double LogoOutlineStrokes::upperEndFor(double progress)
{
    // Complete at progress 1 / 1.4, about 0.71.
    return std::min(1.4 * progress, 1.0);
}

double LogoOutlineStrokes::lowerEndFor(double progress)
{
    // Starts at progress 0.2 / 1.4, about 0.14, and is complete at about 0.86.
    return std::min(std::max(1.4 * progress - 0.2, 0.0), 1.0);
}

double LogoOutlineStrokes::bandEndFor(double progress)
{
    // Starts at progress 0.35 and is complete at 1. There is no upper limit here; trimOutline
    // takes anything from 1 up as the whole outline.
    return std::max((progress - 0.35) / 0.65, 0.0);
}

LogoOutlineStrokes LogoOutlineStrokes::forProgress(double progress, double side)
{
    LogoOutlineStrokes strokes;
    if (std::isnan(progress))
        progress = 0;
    strokes.side = std::max(side, 0.0);
    // Below a side of about 133 the line stays at 1.6 instead of thinning further.
    strokes.lineWidth = std::max(0.012 * strokes.side, 1.6);
    strokes.upperEnd = upperEndFor(progress);
    strokes.lowerEnd = lowerEndFor(progress);
    strokes.bandEnd = bandEndFor(progress);
    const UnitShapes& unit = unitShapes();
    // Trimming before scaling is sound because a fraction of the length is the same at any size,
    // so the unit shapes serve every side.
    appendScaled(strokes.runs, trimOutline(unit.upper, strokes.upperEnd), strokes.side);
    appendScaled(strokes.runs, trimOutline(unit.lower, strokes.lowerEnd), strokes.side);
    appendScaled(strokes.runs, trimOutline(unit.band, strokes.bandEnd), strokes.side);
    return strokes;
}

}
