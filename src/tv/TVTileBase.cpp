/*
 * Measures and paints the frame that the tiles share. One progress value drives the scale, the
 * border and the shadows: setFocused() sends it towards 0 or 1, and each change only queues a
 * redraw. snapshot_vfunc() paints the shadows first, then the clipped content and the border under
 * a scale about the centre. Large shadows come from a small store of blurred pictures that all
 * tiles share, kept without a lock, so drawing must stay on one thread.
 */
#include "tv/TVTileBase.h"

#include "design/Drawing.h"
#include "design/KeptPicture.h"
#include "tv/SoftBlur.h"

#include <algorithm>
#include <array>
#include <cairo.h>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace vantrel {

namespace {

// Linear and not clamped: a progress beyond 1 gives a value beyond `focused`.
double between(double rest, double focused, double progress)
{
    return rest + (focused - rest) * progress;
}

// The first five fields are the key of a kept picture. Opacity is not among them, as it is applied
// on drawing, so a fading shadow can reuse its picture.
struct BlurredShape {
    int width;
    int height;
    int corner;
    int sigma;
    uint32_t rgb;
    std::shared_ptr<const KeptPicture> picture;
    // How far the picture reaches past the shape on every side.
    int margin;
};

// A rounded rectangle of an opaque colour blurred in software, at half
// size (a blur that wide loses nothing to the halving), the last few kept.
// GTK 4.8's cairo renderer, which draws where OpenGL is only emulated, cuts
// a large blur at a hard rectangular edge and draws a large outset shadow
// with a bright seam; a texture looks the same under every renderer.
const BlurredShape& blurredShape(int width, int height, int corner, int sigma, const Color& color)
{
    // Most recently used first. The returned reference points into this deque and holds only until
    // the next call, which may move or drop the entry.
    static std::deque<BlurredShape> kept;
    constexpr size_t keptCount = 24;
    auto channel = [](double value) { return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    uint32_t rgb = channel(color.r) << 16 | channel(color.g) << 8 | channel(color.b);
    for (size_t index = 0; index < kept.size(); ++index) {
        const BlurredShape& shape = kept[index];
        if (shape.width == width && shape.height == height && shape.corner == corner && shape.sigma == sigma && shape.rgb == rgb) {
            // Copied out before the erase, which ends the entry that `shape` refers to. The copy
            // shares the picture.
            BlurredShape found = shape;
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(index));
            kept.push_front(std::move(found));
            return kept.front();
        }
    }

    constexpr double reduction = 0.5;
    // Three deviations on each side, about where a Gaussian blur has faded out. A 200 × 112 shape
    // with sigma 24 gets a margin of 72 and a picture of 172 × 128 pixels.
    int margin = 3 * sigma;
    int pictureWidth = static_cast<int>(std::ceil((width + 2 * margin) * reduction));
    int pictureHeight = static_cast<int>(std::ceil((height + 2 * margin) * reduction));
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pictureWidth, pictureHeight);
    auto* cr = cairo_create(surface);
    // The path below is given in full-size points; this scale fits it to the smaller picture.
    cairo_scale(cr, reduction, reduction);
    // Held to half the shorter side, or the corner arcs would overlap.
    double r = std::min({ static_cast<double>(corner), width / 2.0, height / 2.0 });
    double x = margin;
    double y = margin;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + width - r, y + height - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + height - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo may hold drawing back, so it must be flushed before the pixels are read directly.
    cairo_surface_flush(surface);

    int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    std::vector<uint8_t> pixels(data, data + static_cast<size_t>(stride) * static_cast<size_t>(pictureHeight));
    cairo_surface_destroy(surface);
    // The deviation shrinks with the picture: 24 points are 12 pixels here.
    blurPremultiplied(pixels, pictureWidth, pictureHeight, stride, sigma * reduction);
    auto picture = std::make_shared<const KeptPicture>(pictureWidth, pictureHeight, pixels.data(), stride);
    kept.push_front({ width, height, corner, sigma, rgb, std::move(picture), margin });
    if (kept.size() > keptCount)
        kept.pop_back();
    return kept.front();
}

// A soft shadow of the rounded tile. Small ones are GSK's outset shadows;
// the large ones of a focused tile are a blurred picture of its shape.
void softShadow(GtkSnapshot* snapshot, GtkWidget* widget, const graphene_rect_t& bounds, double cornerRadius, const Color& color, double radius, double offsetY)
{
    if (color.a <= 0)
        return;
    // The radius arrives already scaled. A resting tile's 8 goes to GSK, while a focused tile's 24
    // * 1.09 = 26.16 takes the picture.
    if (radius < 20) {
        drawing::shadow(snapshot, bounds, cornerRadius, color, radius, 0, offsetY);
        return;
    }
    // Sizes in whole points and deviations in steps of two, so that an
    // animated focus reuses a handful of pictures.
    int width = static_cast<int>(std::lround(bounds.size.width));
    int height = static_cast<int>(std::lround(bounds.size.height));
    // A radius of 26.16 gives 2 * 13 = 26, as does every radius from 25 to just under 27.
    int sigma = 2 * static_cast<int>(std::lround(radius / 2));
    const auto& shape = blurredShape(width, height, static_cast<int>(std::lround(cornerRadius)), sigma, color);
    // Half the rounding difference centres the picture on the real bounds; the margin then moves
    // it out, so that the shape and not the picture's edge lines up with the tile.
    double left = bounds.origin.x + (bounds.size.width - width) / 2 - shape.margin;
    double top = bounds.origin.y + (bounds.size.height - height) / 2 + offsetY - shape.margin;
    auto placed = drawing::rect(left, top, width + 2.0 * shape.margin, height + 2.0 * shape.margin);
    // The picture was drawn in the full colour, so the shadow's opacity comes in here.
    shape.picture->append(snapshot, widget, placed, std::clamp(color.a, 0.0, 1.0));
}

}

// The progress starts at its end value, so a tile created focused appears focused without an
// animation.
TVTileBase::TVTileBase(bool focused, double width, bool cardShadow)
    : m_focused(focused)
    , m_width(width)
    , m_cardShadow(cardShadow)
    , m_progress(*this, focused ? 1 : 0)
{
    add_css_class("tv-tile-art");
    set_overflow(Gtk::Overflow::VISIBLE);
    m_progress.setPrecision(0.001);
    // A redraw is enough: the measured size does not depend on the progress, so a growing tile
    // does not move its neighbours.
    m_progress.changed().connect([this] { queue_draw(); });
}

// m_focused is set before focusChanged(), so a subclass that asks isFocused() there gets the new
// state.
void TVTileBase::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    m_progress.animateTo(focused ? 1 : 0, focusSpring);
    focusChanged(focused);
}

// Subclasses adapt their children in widthChanged() before the resize is queued, so the next
// layout measures them at the new size.
void TVTileBase::setWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    widthChanged();
    queue_resize();
}

double TVTileBase::drawnScale() const
{
    return between(1, focusedScale, focusProgress());
}

// The border is stroked under the tile's scale, so the 3 of a focused tile shows as 3.27 points.
double TVTileBase::borderWidth() const
{
    return between(1, 3, focusProgress());
}

Color TVTileBase::borderColor() const
{
    return Color { 1, 1, 1, between(0.08, 0.9, focusProgress()) };
}

// Both kinds look the same at rest; focused, a card's shadow reaches opacity 0.45 and radius 28
// instead of 0.4 and 24.
TVTileBase::Shadow TVTileBase::blackShadow() const
{
    double p = focusProgress();
    if (m_cardShadow)
        return { Color { 0, 0, 0, between(0.18, 0.45, p) }, between(8, 28, p), between(4, 18, p) };
    return { Color { 0, 0, 0, between(0.18, 0.4, p) }, between(8, 24, p), between(4, 18, p) };
}

Gtk::SizeRequestMode TVTileBase::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// Minimum and natural are equal, so the tile asks for one fixed size: 300 wide gives 169 high
// (168.75 rounded). A baseline of -1 means none.
void TVTileBase::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    double length = orientation == Gtk::Orientation::HORIZONTAL ? m_width : m_width * heightRatio;
    minimum = natural = static_cast<int>(std::lround(length));
    minimumBaseline = naturalBaseline = -1;
}

void TVTileBase::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double width = get_width();
    double height = get_height();
    if (width <= 0 || height <= 0)
        return;
    double radius = cornerRadius();
    auto bounds = drawing::rect(0, 0, width, height);

    // Scaled about the centre; the shadows are drawn at their scaled size.
    double scale = drawnScale();
    auto scaled = drawing::rect(width / 2 - scale * width / 2, height / 2 - scale * height / 2, scale * width, scale * height);
    auto black = blackShadow();
    // Drawn before the clip, which would cut the shadows off, and outside the transform, so each
    // length is multiplied by the scale by hand.
    softShadow(snapshot, GTK_WIDGET(gobj()), scaled, radius * scale, black.color, black.radius * scale, black.offsetY * scale);
    if (auto colored = glow())
        softShadow(snapshot, GTK_WIDGET(gobj()), scaled, radius * scale, colored->color, colored->radius * scale, colored->offsetY * scale);

    gtk_snapshot_save(snapshot);
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(width / 2), static_cast<float>(height / 2));
    graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-width / 2), static_cast<float>(-height / 2));
    // The three steps act on the content from last to first: its centre moves to the origin, it is
    // scaled, and it moves back. A tile 200 wide at 1.09 then runs from -9 to 209.
    gtk_snapshot_translate(snapshot, &centre);
    gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    gtk_snapshot_translate(snapshot, &back);

    auto clip = drawing::roundedRect(bounds, radius);
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    snapshotContent(snapshotRef, width, height);
    gtk_snapshot_pop(snapshot);

    // Stroked after the clip is popped and over the content, but still scaled with it.
    drawing::strokeInside(snapshot, bounds, radius, borderWidth(), borderColor());
    gtk_snapshot_restore(snapshot);
}

}
