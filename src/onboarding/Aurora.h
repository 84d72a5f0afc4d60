// The aurora: nine colours on a 3 × 3 mesh whose inner points drift with a
// phase. The palette and the mesh points are plain values; AuroraDrawing
// paints them.
#pragma once

#include "design/BrandGeometry.h"
#include "design/Color.h"

#include <array>

namespace vantrel {

// The nine colours, row by row of the mesh, top row first, left to right.
// Built once.
const std::array<Color, 9>& auroraPalette();

// The nine mesh points for a phase, in unit coordinates (x to the right, y
// downwards), row by row. The corners stay put, the edge midpoints slide
// along their edges and the centre moves both ways. Worked out in single
// precision.
std::array<VnPoint, 9> auroraMeshPoints(double phase);

}
