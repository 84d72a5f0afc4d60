// A kept picture, copied from pixels or taking a drawn surface as it is, is
// drawn alike by either means (a cairo node, a texture) under either
// renderer (the cairo one used without a graphics card, the window's own):
// scaled up, at full and half opacity.
#include "DesignTestSupport.h"

#include "design/Gallery.h"
#include "design/KeptPicture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/widgetpaintable.h>
#include <gtkmm/window.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace vantrel::test {
namespace {

// Draws a picture over its whole size.
class PictureWidget : public Gtk::Widget {
public:
    // Keeps only a pointer, so the picture must outlive the widget's last draw.
    explicit PictureWidget(const KeptPicture& picture)
        : m_picture(&picture)
    {
        // At this size each pixel of a 2 by 2 picture covers a 50 by 50 quarter, which is why the
        // test samples at 25 and 75.
        set_size_request(100, 100);
    }

    // Neither this nor setting the two fields below asks for a redraw; the caller must call
    // queue_draw afterwards.
    void show(const KeptPicture& picture) { m_picture = &picture; }
    KeptPicture::Means means { KeptPicture::Means::texture };
    double opacity { 1 };

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), static_cast<float>(get_height()));
        m_picture->append(snapshot->gobj(), means, bounds, opacity);
    }

private:
    const KeptPicture* m_picture;
};

// The widget drawn by `renderer`, premultiplied B, G, R, A bytes.
std::vector<uint8_t> drawnBy(GskRenderer* renderer, Gtk::Widget& widget)
{
    int width = widget.get_width();
    int height = widget.get_height();
    // Starts as all zeros, so a widget that draws nothing comes back as fully clear pixels rather
    // than as an empty vector.
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    auto paintable = Gtk::WidgetPaintable::create(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(GDK_PAINTABLE(paintable->gobj()), GDK_SNAPSHOT(snapshot), width, height);
    // This call also releases the snapshot, and it returns null when nothing was drawn.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return bytes;
    // An explicit viewport makes the texture exactly width by height from the widget's corner.
    // Without it the texture would take the node's own bounds, which need not match the buffer
    // that the download fills.
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gdk_texture_download(texture, bytes.data(), static_cast<gsize>(width) * 4);
    g_object_unref(texture);
    gsk_render_node_unref(node);
    return bytes;
}

TEST(KeptPicture, drawsAlikeByEitherMeansUnderEitherRenderer)
{
    // Red, green / blue, clear; premultiplied native-endian ARGB words.
    const std::array<uint32_t, 4> pixels { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000 };
    KeptPicture picture(2, 2, reinterpret_cast<const uint8_t*>(pixels.data()), 8);
    cairo_surface_t* drawn = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
    // Cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards,
    // so that it neither holds back drawing nor keeps using old contents.
    cairo_surface_flush(drawn);
    int drawnStride = cairo_image_surface_get_stride(drawn);
    // Copied row by row because cairo chooses the surface's stride, while the source rows are
    // packed at 2 pixels of 4 bytes, 8 in all.
    for (int row = 0; row < 2; ++row)
        std::memcpy(cairo_image_surface_get_data(drawn) + row * drawnStride, pixels.data() + row * 2, 8);
    cairo_surface_mark_dirty(drawn);
    KeptPicture taken(drawn);
    ASSERT_EQ(taken.width(), 2);
    ASSERT_EQ(taken.height(), 2);

    Gtk::Window window;
    window.set_decorated(false);
    auto* widget = Gtk::make_managed<PictureWidget>(picture);
    window.set_child(*widget);
    window.present();
    // The widget has no size until it is laid out, and drawnBy takes its buffer size from it.
    ASSERT_TRUE(runUntil([&] { return widget->get_mapped() && widget->get_width() > 0; }, 10));
    GskRenderer* cairo = gsk_cairo_renderer_new();
    // Realized without a surface, since it only renders to textures. It must be unrealized before
    // its last reference goes, as at the end of the test.
    ASSERT_TRUE(gsk_renderer_realize(cairo, nullptr, nullptr));

    for (const KeptPicture* shown : { &picture, &taken })
    for (auto means : { KeptPicture::Means::cairoNode, KeptPicture::Means::texture }) {
        for (double opacity : { 1.0, 0.5 }) {
            widget->show(*shown);
            widget->means = means;
            widget->opacity = opacity;
            // The new settings show only after a redraw, so the main loop then runs for a moment
            // to let the frame happen.
            widget->queue_draw();
            runFor(0.1);
            for (bool own : { false, true }) {
                SCOPED_TRACE(std::string(shown == &picture ? "copied, " : "taken, ") + (means == KeptPicture::Means::cairoNode ? "cairo node" : "texture") + " drawn by "
                    + (own ? "the window's renderer" : "the cairo renderer") + ", opacity " + std::to_string(opacity));
                // The window keeps ownership of its own renderer, so only the cairo one is
                // released by this test.
                auto bytes = drawnBy(own ? gtk_native_get_renderer(GTK_NATIVE(window.gobj())) : cairo, *widget);
                int width = widget->get_width();
                auto at = [&](int x, int y) {
                    const uint8_t* pixel = bytes.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
                    // Turns the B, G, R, A byte order into R, G, B, A to match the expected
                    // values.
                    return std::array<int, 4> { pixel[2], pixel[1], pixel[0], pixel[3] };
                };
                // The colours are premultiplied, so a pure colour's channel equals its alpha. At
                // opacity 0.5 this is 127.5 + 0.5 = 128, and half red is expected as 128, 0, 0,
                // 128; at full opacity it is 255.
                int full = static_cast<int>(255 * opacity + 0.5);
                struct Case {
                    int x;
                    int y;
                    std::array<int, 4> rgba;
                };
                // Near the middle of each quarter (the scaling blends in a
                // little of the neighbours).
                for (const auto& c : { Case { 25, 25, { full, 0, 0, full } }, Case { 75, 25, { 0, full, 0, full } },
                         Case { 25, 75, { 0, 0, full, full } }, Case { 75, 75, { 0, 0, 0, 0 } } }) {
                    auto drawn = at(c.x, c.y);
                    for (size_t channel = 0; channel < 4; ++channel)
                        EXPECT_NEAR(drawn[channel], c.rgba[channel], 8) << "channel " << channel << " at " << c.x << ", " << c.y;
                }
            }
        }
    }
    gsk_renderer_unrealize(cairo);
    g_object_unref(cairo);
}

}
}
