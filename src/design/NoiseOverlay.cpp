/*
 * Draws a tiled film of random grey grain over whatever area it is given. The widget's own
 * snapshot and outside callers both go through appendGrain, which pulls in the one shared texture,
 * built the first time something visible is drawn. The widget keeps nothing but its opacity, and
 * changing that queues a redraw without touching the texture.
 */
#include "design/NoiseOverlay.h"

#include "design/Drawing.h"

#include <random>
#include <vector>

namespace vantrel {

NoiseOverlay::NoiseOverlay(double opacity)
    : m_opacity(opacity)
{
    add_css_class("vn-noise");
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
}

void NoiseOverlay::setOpacity(double opacity)
{
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    queue_draw();
}

Glib::RefPtr<Gdk::Texture> NoiseOverlay::grain()
{
    static const Glib::RefPtr<Gdk::Texture> texture = [] {
        // One independent grey byte per pixel from the system's random source.
        // GDK 4.8 has no one-channel format, so each grey fills R, G and B.
        std::random_device random;
        std::uniform_int_distribution<int> byte(0, 255);
        std::vector<guint8> pixels(static_cast<size_t>(grainSize * grainSize * 3));
        for (size_t i = 0; i < pixels.size(); i += 3)
            pixels[i] = pixels[i + 1] = pixels[i + 2] = static_cast<guint8>(byte(random));
        // g_bytes_new copies the 128 × 128 × 3 = 49152 bytes, so the vector may go; the texture
        // then holds its own reference to them.
        GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
        GdkTexture* made = gdk_memory_texture_new(grainSize, grainSize, GDK_MEMORY_R8G8B8, bytes, grainSize * 3);
        g_bytes_unref(bytes);
        return Glib::wrap(made);
    }();
    return texture;
}

void NoiseOverlay::appendGrain(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double opacity)
{
    if (!draws(opacity))
        return;
    // The tile starts at the bounds' origin, so the pattern moves with the area.
    auto tile = drawing::rect(bounds.origin.x, bounds.origin.y, grainSize, grainSize);
    gtk_snapshot_push_opacity(snapshot, opacity);
    gtk_snapshot_push_repeat(snapshot, &bounds, &tile);
    gtk_snapshot_append_texture(snapshot, grain()->gobj(), &tile);
    // Closes the repeat first, then the opacity.
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
}

void NoiseOverlay::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    appendGrain(snapshotRef->gobj(), drawing::rect(0, 0, get_width(), get_height()), m_opacity);
}

}
