// A picture the program draws once and keeps (a blurred shadow, a light),
// drawn by whichever means costs the renderer least. GTK 4.8's cairo
// renderer, used without a graphics card, converts every texture it draws
// pixel by pixel through floating point on every frame, even where none of
// it lies in the part of the window being redrawn; a cairo node paints the
// kept pixels directly, and only where they are seen. The other renderers
// draw the texture, made once and kept on the graphics card.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>

namespace vantrel {

class KeptPicture {
public:
    // Copies `pixels`: premultiplied ARGB32 rows of `stride` bytes, cairo's
    // layout and GDK's default memory format.
    KeptPicture(int width, int height, const uint8_t* pixels, int stride);
    // Takes `surface`, an ARGB32 image surface drawn for this picture, without
    // copying its pixels.
    explicit KeptPicture(cairo_surface_t* surface);
    ~KeptPicture();
    KeptPicture(const KeptPicture&) = delete;
    KeptPicture& operator=(const KeptPicture&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }

    enum class Means { cairoNode, texture };
    // The cheaper means for the renderer of the widget's window.
    static Means meansFor(GtkWidget* widget);

    // Draws the picture scaled to `bounds`, at `opacity`, for `widget`.
    void append(GtkSnapshot* snapshot, GtkWidget* widget, const graphene_rect_t& bounds, double opacity = 1) const
    {
        append(snapshot, meansFor(widget), bounds, opacity);
    }
    void append(GtkSnapshot* snapshot, Means means, const graphene_rect_t& bounds, double opacity = 1) const;

private:
    int m_width;
    int m_height;
    cairo_surface_t* m_surface;
    mutable GdkTexture* m_texture { nullptr };
};

}
