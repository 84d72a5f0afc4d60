#include "WidgetDrawing.h"

#include <cstdlib>

namespace vantrel::test {

GdkTexture* drawWidget(GtkWidget* widget)
{
    GtkNative* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    if (!renderer || !gtk_widget_get_mapped(widget) || width <= 0 || height <= 0)
        return nullptr;
    // The paintable fits what the widget drew (for a window, its shadow
    // too) into the size it is given. Given the size of that drawing it
    // keeps one pixel for one, and the widget's own box is cut out of it:
    // fitted into the widget's size, every text would be scaled by a
    // fraction and drawn blurred between pixel rows.
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget, widget, &bounds))
        bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), bounds.size.width, bounds.size.height);
    g_object_unref(paintable);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return nullptr;
    graphene_rect_t area = GRAPHENE_RECT_INIT(-bounds.origin.x, -bounds.origin.y, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
    gsk_render_node_unref(node);
    return texture;
}

std::vector<uint8_t> drawnBytes(GtkWidget* widget)
{
    std::vector<uint8_t> bytes;
    GdkTexture* texture = drawWidget(widget);
    if (!texture)
        return bytes;
    int width = gdk_texture_get_width(texture);
    int height = gdk_texture_get_height(texture);
    bytes.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    gdk_texture_download(texture, bytes.data(), static_cast<gsize>(width) * 4);
    g_object_unref(texture);
    return bytes;
}

double differingShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.empty() || a.size() != b.size())
        return 1;
    size_t differing = 0;
    for (size_t index = 0; index < a.size(); ++index)
        differing += std::abs(int(a[index]) - int(b[index])) > 6;
    return double(differing) / double(a.size());
}

}
