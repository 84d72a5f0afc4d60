// The outline shapes of the product mark that the intro film traces: each
// half of the globe with a gap where the band lies, and the band as a filled
// outline. The toolkit has no boolean path operations, so the shapes are
// polygons (curves flattened) combined with Boost.Geometry, then traced by
// arc length. Plain values, no toolkit.
#pragma once

#include "design/BrandGeometry.h"

#include <vector>

namespace vantrel {

// A closed or open run of points.
using Polyline = std::vector<VnPoint>;

// The outline of one half of the globe for a rectangle: the disc, cut to
// one side of the band curve, less a strip along the band (its rings, each
// closed: the last point repeats the first).
std::vector<Polyline> halfCutOutline(bool upper, const VnRect& rect);
// The band's outline for a rectangle: its centre line widened to a strip
// with round ends.
std::vector<Polyline> bandOutline(const VnRect& rect);

// The two shapes by name, answering their outlines for a rectangle.
struct VnHalfCut {
    bool upper = true;
    std::vector<Polyline> path(const VnRect& rect) const { return halfCutOutline(upper, rect); }
};

struct VnBandOutline {
    std::vector<Polyline> path(const VnRect& rect) const { return bandOutline(rect); }
};

// The total length of the rings.
double outlineLength(const std::vector<Polyline>& rings);
// The first `fraction` (0…1) of the rings by length, ring after ring.
std::vector<Polyline> trimOutline(const std::vector<Polyline>& rings, double fraction);

// The outline of the mark as the film draws it for a progress value: each
// shape trimmed to its own end, all in a centred square of the smaller side
// of `size`.
struct LogoOutlineStrokes {
    // The square's side and the stroke width (max(0.012 side, 1.6)).
    double side = 0;
    double lineWidth = 0;
    // How much of each shape shows: upper half, lower half, band.
    double upperEnd = 0;
    double lowerEnd = 0;
    double bandEnd = 0;
    // The trimmed runs, in the square's coordinates (origin top left).
    std::vector<Polyline> runs;

    static LogoOutlineStrokes forProgress(double progress, double side);
    static double upperEndFor(double progress);
    static double lowerEndFor(double progress);
    static double bandEndFor(double progress);
};

}
