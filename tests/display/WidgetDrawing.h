// A widget drawn to pixels as the toolkit last drew it, one pixel of the
// picture for one pixel of the screen.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

namespace vantrel::test {

// The widget's own box (0, 0, width × height in its own coordinates) as
// drawn in its last frame, or null when it is not drawn (unmapped, empty,
// or without a surface). The caller owns the texture.
GdkTexture* drawWidget(GtkWidget* widget);

// The same drawing as premultiplied B, G, R, A bytes, row after row
// (empty when it is not drawn).
std::vector<uint8_t> drawnBytes(GtkWidget* widget);

// The share of bytes more than a few steps apart between two drawings of
// one size (1 when their sizes differ).
double differingShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}
