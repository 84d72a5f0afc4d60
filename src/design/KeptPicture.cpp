/*
 * Owns one cairo image surface from construction to destruction and paints it into a GTK snapshot
 * in one of two ways. Nothing here writes the pixels once a constructor has returned, so append()
 * can replay the surface through a cairo node or copy it once into a GDK texture and reuse that
 * copy afterwards. A surface in an error state is kept but draws nothing.
 */
#include "design/KeptPicture.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

// Sizes below 1 are raised to 1, so append() never divides by zero; such a picture, or one with
// null pixels, stays transparent.
KeptPicture::KeptPicture(int width, int height, const uint8_t* pixels, int stride)
    : m_width(std::max(width, 1))
    , m_height(std::max(height, 1))
    , m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, m_width, m_height))
{
    if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS || !pixels || width <= 0 || height <= 0)
        return;
    cairo_surface_flush(m_surface);
    uint8_t* data = cairo_image_surface_get_data(m_surface);
    int ownStride = cairo_image_surface_get_stride(m_surface);
    // The smaller stride keeps the copy inside both rows: 40 bytes here against 48 from the caller
    // copies 40.
    size_t rowBytes = static_cast<size_t>(std::min(ownStride, stride));
    for (int row = 0; row < height; ++row)
        std::memcpy(data + static_cast<size_t>(row) * static_cast<size_t>(ownStride), pixels + static_cast<size_t>(row) * static_cast<size_t>(stride), rowBytes);
    cairo_surface_mark_dirty(m_surface);
}

KeptPicture::KeptPicture(cairo_surface_t* surface)
    : m_width(std::max(cairo_image_surface_get_width(surface), 1))
    , m_height(std::max(cairo_image_surface_get_height(surface), 1))
    , m_surface(surface)
{
    cairo_surface_flush(m_surface);
}

KeptPicture::~KeptPicture()
{
    if (m_texture)
        g_object_unref(m_texture);
    cairo_surface_destroy(m_surface);
}

KeptPicture::Means KeptPicture::meansFor(GtkWidget* widget)
{
    GtkNative* native = widget ? gtk_widget_get_native(widget) : nullptr;
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    return renderer && GSK_IS_CAIRO_RENDERER(renderer) ? Means::cairoNode : Means::texture;
}

void KeptPicture::append(GtkSnapshot* snapshot, Means means, const graphene_rect_t& bounds, double opacity) const
{
    if (opacity <= 0 || bounds.size.width <= 0 || bounds.size.height <= 0 || cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS)
        return;
    if (means == Means::cairoNode) {
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
        cairo_translate(cr, bounds.origin.x, bounds.origin.y);
        // From here one unit is one picture pixel: 200 pixels over bounds 100 wide scale by 0.5.
        cairo_scale(cr, bounds.size.width / m_width, bounds.size.height / m_height);
        cairo_set_source_surface(cr, m_surface, 0, 0);
        // Padding keeps the bilinear filter from fading the edges into transparency, but extends
        // the source without end, hence the clip before painting.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_rectangle(cr, 0, 0, m_width, m_height);
        cairo_clip(cr);
        cairo_paint_with_alpha(cr, std::min(opacity, 1.0));
        cairo_destroy(cr);
        return;
    }
    if (!m_texture) {
        int stride = cairo_image_surface_get_stride(m_surface);
        // The bytes are a copy and the texture holds its own reference to them, so ours is dropped
        // at once.
        GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(m_surface), static_cast<size_t>(stride) * static_cast<size_t>(m_height));
        m_texture = gdk_memory_texture_new(m_width, m_height, GDK_MEMORY_DEFAULT, bytes, static_cast<size_t>(stride));
        g_bytes_unref(bytes);
    }
    if (opacity < 1)
        gtk_snapshot_push_opacity(snapshot, opacity);
    gtk_snapshot_append_texture(snapshot, m_texture, &bounds);
    if (opacity < 1)
        gtk_snapshot_pop(snapshot);
}

}
