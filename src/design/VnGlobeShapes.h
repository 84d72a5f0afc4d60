// The three shapes of the globe mark, each answering its path for a
// rectangle: the band's centre line, one half of the disc, and the disc.
// They share the globe geometry (BrandGeometry.h), so a half, the band and
// the disc drawn in the same rectangle always fit together.
#pragma once

#include "design/BrandGeometry.h"

namespace vantrel {

struct VnBandCurve {
    VnPath path(const VnRect& rect) const;
};

struct VnGlobeHalf {
    bool upper = true;
    VnPath path(const VnRect& rect) const;
};

struct VnGlobeDisc {
    VnPath path(const VnRect& rect) const;
};

}
