// The geometry of the product's globe mark, as plain numbers: the disc and
// its centre for a rectangle, the tilted band's centre line (one cubic
// curve), the closed outlines that cut the disc into its two halves, the
// arc-length trim that draws the band progressively, and the assembly
// progress of the halves and the band. No toolkit and no drawing library:
// the views turn these paths into cairo paths, and the rules test alone.
#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace vantrel {

struct VnPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const VnPoint&, const VnPoint&) = default;
};

struct VnRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
};

// One cubic Bézier segment.
struct CubicSegment {
    VnPoint start;
    VnPoint control1;
    VnPoint control2;
    VnPoint end;

    VnPoint pointAt(double t) const;
    // The two halves of the segment split at `t` (de Casteljau).
    std::pair<CubicSegment, CubicSegment> split(double t) const;
    // The length along the curve, summed over `steps` chords.
    double length(int steps = 256) const;
    // The parameter at which the curve has covered `fraction` of its length.
    double parameterAtLength(double fraction, int steps = 256) const;
    // The part of the curve between two fractions of its length (each
    // clamped to 0…1); none when it is empty.
    std::optional<CubicSegment> trimmed(double from, double to) const;
};

// A path as a list of drawing steps, as a shape answers it for a rectangle.
struct VnPath {
    enum class Kind { move, line, quad, cubic, circle, ellipse, arc, arcNegative, close };
    struct Element {
        Kind kind = Kind::move;
        // move, line: points[0]. quad: control points[0], end points[1].
        // cubic: controls points[0] and points[1], end points[2].
        // circle: centre points[0], radius in points[1].x.
        // ellipse: the bounding rectangle's origin points[0], size points[1].
        // arc: centre points[0], radius points[1].x, from angle points[2].x
        // to points[2].y (radians, y downward): increasing angles for arc,
        // decreasing for arcNegative; joined to the current point.
        VnPoint points[3] {};
    };
    std::vector<Element> elements;

    void moveTo(VnPoint point);
    void lineTo(VnPoint point);
    void quadTo(VnPoint control, VnPoint end);
    void cubicTo(VnPoint control1, VnPoint control2, VnPoint end);
    void addCircle(VnPoint center, double radius);
    void addEllipse(VnRect bounds);
    void arcTo(VnPoint center, double radius, double from, double to, bool decreasing);
    void close();
    bool empty() const { return elements.empty(); }
};

// The disc of the globe in a rectangle: radius min(w, h) / 2.7, centre a
// little right of the rectangle's centre (by 0.02 r).
struct GlobeGeometry {
    VnPoint center;
    double r = 0;

    static GlobeGeometry inRect(const VnRect& rect);
};

// The band's centre line: from just outside the disc's left edge, sagging
// under the centre, to just outside the right edge, a little higher.
CubicSegment bandCurve(VnPoint center, double r);
VnPath bandCurvePath(VnPoint center, double r);
// Everything on one side of the band curve, far beyond the disc, closed.
VnPath bandHalfPath(bool upper, VnPoint center, double r);

// One half of the globe's disc as a single closed outline: the part of
// the band curve inside the disc, then the disc's edge back over the top
// (upper) or under the bottom (lower). Fill, stroke or clip it.
VnPath globeHalfPath(bool upper, VnPoint center, double r);
// Where the band curve crosses the disc's edge, as curve parameters
// (entering, leaving); none when it does not cross twice.
std::optional<std::pair<double, double>> bandCrossings(VnPoint center, double r);

// How far each part of an assembling globe has come, each 0…1.
struct GlobeProgress {
    double upper = 0; // the cool upper half
    double lower = 0; // the warm lower half and the shadow
    double band = 0; // the band and its rim, drawn along the curve

    // 1 − (1 − x)³, with x clamped to 0…1 first.
    static double ease(double x);
    // For an assembly value A (1 complete; values beyond 1 as 1).
    static GlobeProgress forAssemble(double assemble);
};

// The closed eye of the mascot: a downward arc from the top-left corner to
// the top-right one, its control point at (mid x, 1.6 × max y).
VnPath sleepyEyePath(const VnRect& rect);

}
