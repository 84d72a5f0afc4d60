// Cairo steps the brand marks share: a VnPath as a cairo path, colours and
// gradient ramps as cairo sources. GTK 4.8's snapshot has no path or mask
// nodes, so shapes with curves are drawn with cairo inside a snapshot.
#pragma once

#include "design/BrandGeometry.h"
#include "design/Color.h"
#include "design/Gradient.h"

#include <cairo.h>

#include <vector>

namespace vantrel::cairoDrawing {

// Appends `path` to the current cairo path.
void appendPath(cairo_t* cr, const VnPath& path);

void setSourceColor(cairo_t* cr, const Color& color, double opacity = 1);

// Sets a linear gradient from `start` to `end` (points in user space) over
// `stops` as the source; colours beyond the ends extend.
void setLinearSource(cairo_t* cr, const std::vector<GradientStop>& stops, VnPoint start, VnPoint end);

// Strokes `path` with the given width and round caps.
void strokeRound(cairo_t* cr, const VnPath& path, double width, const Color& color);

}
