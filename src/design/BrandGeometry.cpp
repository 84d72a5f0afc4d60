/*
 * Computes the globe mark's outlines from one cubic curve and a disc, both scaled by the radius r
 * about a centre. bandCurve() is the source of the shape: bandCurvePath() and bandHalfPath() build
 * on it, and globeHalfPath() cuts it at the points found by bandCrossings() and closes it with an
 * arc. The cubic's own methods rest on repeated interpolation, and trimmed() turns fractions of
 * length into curve parameters before it splits. VnPath only records steps in order; y grows
 * downward throughout.
 */
#include "design/BrandGeometry.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

VnPoint lerp(VnPoint a, VnPoint b, double t)
{
    return { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t };
}

double distance(VnPoint a, VnPoint b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

VnPoint offset(VnPoint center, double r, double dx, double dy)
{
    return { center.x + dx * r, center.y + dy * r };
}

}

VnPoint CubicSegment::pointAt(double t) const
{
    VnPoint a = lerp(start, control1, t);
    VnPoint b = lerp(control1, control2, t);
    VnPoint c = lerp(control2, end, t);
    VnPoint d = lerp(a, b, t);
    VnPoint e = lerp(b, c, t);
    return lerp(d, e, t);
}

std::pair<CubicSegment, CubicSegment> CubicSegment::split(double t) const
{
    VnPoint a = lerp(start, control1, t);
    VnPoint b = lerp(control1, control2, t);
    VnPoint c = lerp(control2, end, t);
    VnPoint d = lerp(a, b, t);
    VnPoint e = lerp(b, c, t);
    VnPoint middle = lerp(d, e, t);
    // Both parts share `middle` exactly, so they join without a gap, and each runs over its own
    // parameter from 0 to 1.
    return { CubicSegment { start, a, d, middle }, CubicSegment { middle, e, c, end } };
}

double CubicSegment::length(int steps) const
{
    double total = 0;
    VnPoint previous = start;
    for (int step = 1; step <= steps; ++step) {
        VnPoint next = pointAt(static_cast<double>(step) / steps);
        total += distance(previous, next);
        previous = next;
    }
    return total;
}

double CubicSegment::parameterAtLength(double fraction, int steps) const
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction <= 0)
        return 0;
    if (fraction >= 1)
        return 1;
    // The total must come from the same number of steps as the walk below, or the chords would not
    // add up to it.
    double wanted = length(steps) * fraction;
    double covered = 0;
    VnPoint previous = start;
    for (int step = 1; step <= steps; ++step) {
        double t = static_cast<double>(step) / steps;
        VnPoint next = pointAt(t);
        double chord = distance(previous, next);
        if (covered + chord >= wanted && chord > 0) {
            // Within this chord, in proportion.
            double within = (wanted - covered) / chord;
            // A target halfway through the third of 256 chords gives (3 - 1 + 0.5) / 256, about
            // 0.0098.
            return (step - 1 + within) / steps;
        }
        covered += chord;
        previous = next;
    }
    // Reached when rounding leaves the sum just short of the target, or when the curve has no
    // length and every chord is zero.
    return 1;
}

std::optional<CubicSegment> CubicSegment::trimmed(double from, double to) const
{
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    if (!(to > from))
        return std::nullopt;
    double t0 = parameterAtLength(from);
    double t1 = parameterAtLength(to);
    CubicSegment result = *this;
    if (t1 < 1)
        result = result.split(t1).first;
    // After the first cut the parameter 1 stands for the old t1, so t0 must be rescaled: 0.2 and
    // 0.8 give a split at 0.25.
    if (t0 > 0 && t1 > 0)
        result = result.split(t0 / t1).second;
    return result;
}

void VnPath::moveTo(VnPoint point)
{
    elements.push_back({ Kind::move, { point } });
}

void VnPath::lineTo(VnPoint point)
{
    elements.push_back({ Kind::line, { point } });
}

void VnPath::quadTo(VnPoint control, VnPoint end)
{
    elements.push_back({ Kind::quad, { control, end } });
}

void VnPath::cubicTo(VnPoint control1, VnPoint control2, VnPoint end)
{
    elements.push_back({ Kind::cubic, { control1, control2, end } });
}

void VnPath::addCircle(VnPoint center, double radius)
{
    elements.push_back({ Kind::circle, { center, { radius, radius } } });
}

void VnPath::addEllipse(VnRect bounds)
{
    elements.push_back({ Kind::ellipse, { { bounds.x, bounds.y }, { bounds.width, bounds.height } } });
}

void VnPath::arcTo(VnPoint center, double radius, double from, double to, bool decreasing)
{
    elements.push_back({ decreasing ? Kind::arcNegative : Kind::arc, { center, { radius, radius }, { from, to } } });
}

void VnPath::close()
{
    elements.push_back({ Kind::close, {} });
}

GlobeGeometry GlobeGeometry::inRect(const VnRect& rect)
{
    // The half side is 1.35 r, which leaves room for the band's ends at about 1.11 r. A rectangle
    // of 270 by 300 at the origin gives r = 100 and a centre at x = 137.
    double r = std::min(rect.width, rect.height) / 2.7;
    return { { rect.midX() + 0.02 * r, rect.midY() }, r };
}

CubicSegment bandCurve(VnPoint center, double r)
{
    // Offsets in units of r. Both end points lie outside the disc, at about 1.12 r and 1.08 r from
    // the centre; bandCrossings() needs that to find one way in and one way out.
    return {
        offset(center, r, -1.1133, 0.1105),
        offset(center, r, -0.3497, 0.4186),
        offset(center, r, 0.3156, 0.3557),
        offset(center, r, 1.0718, -0.1124),
    };
}

VnPath bandCurvePath(VnPoint center, double r)
{
    CubicSegment curve = bandCurve(center, r);
    VnPath path;
    path.moveTo(curve.start);
    path.cubicTo(curve.control1, curve.control2, curve.end);
    return path;
}

VnPath bandHalfPath(bool upper, VnPoint center, double r)
{
    double side = upper ? -20 : 20;
    VnPath path = bandCurvePath(center, r);
    // The heights -0.1124 and 0.1105 repeat the end and start of bandCurve(), so the outline
    // leaves and rejoins the curve horizontally. Change them together with the curve.
    path.lineTo(offset(center, r, 20, -0.1124));
    path.lineTo(offset(center, r, 20, side));
    path.lineTo(offset(center, r, -20, side));
    path.lineTo(offset(center, r, -20, 0.1105));
    path.close();
    return path;
}

std::optional<std::pair<double, double>> bandCrossings(VnPoint center, double r)
{
    CubicSegment curve = bandCurve(center, r);
    auto outside = [&](double t) { return distance(curve.pointAt(t), center) > r; };
    // Refines a change of side between a and b by bisection.
    auto refine = [&](double a, double b) {
        bool aOutside = outside(a);
        // `a` stays on its first side and `b` on the other, so the crossing remains between them;
        // 60 halvings narrow a step of 1/128 to the limits of a double.
        for (int step = 0; step < 60; ++step) {
            double middle = (a + b) / 2;
            if (outside(middle) == aOutside)
                a = middle;
            else
                b = middle;
        }
        return (a + b) / 2;
    };
    constexpr int samples = 128;
    std::vector<double> crossings;
    for (int step = 0; step < samples; ++step) {
        double a = static_cast<double>(step) / samples;
        double b = static_cast<double>(step + 1) / samples;
        if (outside(a) != outside(b))
            crossings.push_back(refine(a, b));
    }
    // A radius of zero or less also ends here: no point, or every point, then counts as outside,
    // and no change of side is found.
    if (crossings.size() != 2)
        return std::nullopt;
    return std::pair { crossings[0], crossings[1] };
}

VnPath globeHalfPath(bool upper, VnPoint center, double r)
{
    VnPath path;
    auto crossings = bandCrossings(center, r);
    if (!crossings || r <= 0) {
        // A degenerate disc: nothing to cut.
        return path;
    }
    CubicSegment curve = bandCurve(center, r);
    auto [first, rest] = curve.split(crossings->first);
    (void)first;
    // The second crossing measured on the remaining curve: crossings at 0.1 and 0.9 give 0.8 /
    // 0.9, about 0.889.
    double within = (crossings->second - crossings->first) / (1 - crossings->first);
    CubicSegment inside = rest.split(within).first;
    auto angle = [&](VnPoint point) { return std::atan2(point.y - center.y, point.x - center.x); };
    path.moveTo(inside.start);
    path.cubicTo(inside.control1, inside.control2, inside.end);
    // With y downward, decreasing angles run over the top of the disc.
    path.arcTo(center, r, angle(inside.end), angle(inside.start), upper);
    path.close();
    return path;
}

double GlobeProgress::ease(double x)
{
    // Clamping would let a NaN through, and it would then spread into the drawing.
    if (std::isnan(x))
        x = 0;
    x = std::clamp(x, 0.0, 1.0);
    double rest = 1 - x;
    return 1 - rest * rest * rest;
}

GlobeProgress GlobeProgress::forAssemble(double assemble)
{
    // The parts overlap: the upper half runs over 0 to 0.6, the lower over 0.08 to 0.68, the band
    // over 0.42 to 1. At 0.5 they stand at about 0.995, 0.973 and 0.359.
    return {
        ease(assemble / 0.6),
        ease((assemble - 0.08) / 0.6),
        ease((assemble - 0.42) / 0.58),
    };
}

VnPath sleepyEyePath(const VnRect& rect)
{
    VnPath path;
    path.moveTo({ rect.x, rect.y });
    // The curve reaches only halfway to its control point: in a rectangle 10 high at y = 0 the
    // control lies at 16 and the lowest point at 8.
    path.quadTo({ rect.midX(), 1.6 * rect.maxY() }, { rect.maxX(), rect.y });
    return path;
}

}
