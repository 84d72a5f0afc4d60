#include "tv/TVTileBase.h"

#include "design/Drawing.h"

#include <cmath>

namespace vantrel {

namespace {

double between(double rest, double focused, double progress)
{
    return rest + (focused - rest) * progress;
}

// A soft shadow of the rounded tile. Small ones are GSK's outset shadows;
// the large ones of a focused tile are a blurred copy of its shape, since
// GTK 4.8's cairo renderer draws a large outset shadow around a short box
// with a bright seam across its middle.
void softShadow(GtkSnapshot* snapshot, const graphene_rect_t& bounds, double cornerRadius, const Color& color, double radius, double offsetY)
{
    if (color.a <= 0)
        return;
    if (radius < 20) {
        drawing::shadow(snapshot, bounds, cornerRadius, color, radius, 0, offsetY);
        return;
    }
    auto moved = drawing::rect(bounds.origin.x, bounds.origin.y + offsetY, bounds.size.width, bounds.size.height);
    gtk_snapshot_push_blur(snapshot, 2 * radius);
    drawing::fillRounded(snapshot, moved, cornerRadius, color);
    gtk_snapshot_pop(snapshot);
}

}

TVTileBase::TVTileBase(bool focused, double width, bool cardShadow)
    : m_focused(focused)
    , m_width(width)
    , m_cardShadow(cardShadow)
    , m_progress(*this, focused ? 1 : 0)
{
    add_css_class("tv-tile-art");
    set_overflow(Gtk::Overflow::VISIBLE);
    m_progress.setPrecision(0.001);
    m_progress.changed().connect([this] { queue_draw(); });
}

void TVTileBase::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    m_progress.animateTo(focused ? 1 : 0, focusSpring);
    focusChanged(focused);
}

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

double TVTileBase::borderWidth() const
{
    return between(1, 3, focusProgress());
}

Color TVTileBase::borderColor() const
{
    return Color { 1, 1, 1, between(0.08, 0.9, focusProgress()) };
}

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
    softShadow(snapshot, scaled, radius * scale, black.color, black.radius * scale, black.offsetY * scale);
    if (auto colored = glow())
        softShadow(snapshot, scaled, radius * scale, colored->color, colored->radius * scale, colored->offsetY * scale);

    gtk_snapshot_save(snapshot);
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(width / 2), static_cast<float>(height / 2));
    graphene_point_t back = GRAPHENE_POINT_INIT(static_cast<float>(-width / 2), static_cast<float>(-height / 2));
    gtk_snapshot_translate(snapshot, &centre);
    gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    gtk_snapshot_translate(snapshot, &back);

    auto clip = drawing::roundedRect(bounds, radius);
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    snapshotContent(snapshotRef, width, height);
    gtk_snapshot_pop(snapshot);

    drawing::strokeInside(snapshot, bounds, radius, borderWidth(), borderColor());
    gtk_snapshot_restore(snapshot);
}

}
