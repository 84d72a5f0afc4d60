/*
 * Turns a rectangle into outlines: each path() first fits the globe's centre and radius to the
 * rectangle through GlobeGeometry::inRect, then builds its curve from those two values.
 */
#include "design/VnGlobeShapes.h"

namespace vantrel {

VnPath VnBandCurve::path(const VnRect& rect) const
{
    auto globe = GlobeGeometry::inRect(rect);
    return bandCurvePath(globe.center, globe.r);
}

VnPath VnGlobeHalf::path(const VnRect& rect) const
{
    auto globe = GlobeGeometry::inRect(rect);
    return globeHalfPath(upper, globe.center, globe.r);
}

VnPath VnGlobeDisc::path(const VnRect& rect) const
{
    auto globe = GlobeGeometry::inRect(rect);
    VnPath path;
    path.addCircle(globe.center, globe.r);
    return path;
}

}
