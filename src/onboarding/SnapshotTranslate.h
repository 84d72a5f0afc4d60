// Moving a snapshot's origin by a point given in doubles, as the welcome's
// drawings lay out their parts.
#pragma once

#include <gtk/gtk.h>

namespace vantrel {

inline void translate(GtkSnapshot* snapshot, double x, double y)
{
    graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(snapshot, &point);
}

}
