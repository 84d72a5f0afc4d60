// A widget drawn to pixels as the toolkit last drew it, one pixel of the
// picture for one pixel of the screen.
#pragma once

#include <gtk/gtk.h>

namespace vantrel::test {

// The widget's own box (0, 0, width × height in its own coordinates) as
// drawn in its last frame, or null when it is not drawn (unmapped, empty,
// or without a surface). The caller owns the texture.
GdkTexture* drawWidget(GtkWidget* widget);

}
