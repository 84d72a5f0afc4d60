/*
 * Draws the crystal mark with a soft shadow, its scale and opacity both derived from one growth
 * value. The widget centres a square of the requested size in its allocation and hands over to the
 * static draw, which can also be called with any snapshot. Setters redraw only on a real change;
 * the size is fixed at construction, so no new layout is requested.
 */
#include "design/QuilmLogoMark.h"

#include "design/CrystalMark.h"
#include "design/Drawing.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

QuilmLogoMark::QuilmLogoMark(Fields fields)
    : m_fields(fields)
{
    add_css_class("vn-quilm-logo-mark");
    set_can_target(false);
}

QuilmLogoMark::~QuilmLogoMark() = default;

void QuilmLogoMark::setGrow(double grow)
{
    if (grow == m_fields.grow)
        return;
    m_fields.grow = grow;
    queue_draw();
}

void QuilmLogoMark::setShine(double shine)
{
    if (shine == m_fields.shine)
        return;
    m_fields.shine = shine;
    queue_draw();
}

double QuilmLogoMark::scaleFor(double grow)
{
    // Growth 0.5 gives 0.85; the result is not clamped, so growth 2 gives 1.3.
    return 0.7 + 0.3 * grow;
}

double QuilmLogoMark::opacityFor(double grow)
{
    // Rises faster than the scale: 0.4 gives 0.6, and from 2/3 on it stays at 1.
    return std::clamp(1.5 * grow, 0.0, 1.0);
}

void QuilmLogoMark::draw(GtkSnapshot* snapshot, double size, double grow, double shine)
{
    double opacity = opacityFor(grow);
    double scale = scaleFor(grow);
    // The negated comparisons also reject NaN, which would pass a plain "size <= 0" test.
    if (!(size > 0) || !std::isfinite(size) || !(opacity > 0) || !(scale > 0))
        return;
    gtk_snapshot_push_opacity(snapshot, opacity);
    gtk_snapshot_save(snapshot);
    auto center = GRAPHENE_POINT_INIT(static_cast<float>(size / 2), static_cast<float>(size / 2));
    gtk_snapshot_translate(snapshot, &center);
    gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    auto back = GRAPHENE_POINT_INIT(-center.x, -center.y);
    gtk_snapshot_translate(snapshot, &back);
    // Offset and blur follow the size: at 64 the shadow falls 3.2 lower with a radius of 5.12.
    GskShadow shadow { drawing::rgba(Color { 0, 0, 0, 0.22 }), 0, static_cast<float>(0.05 * size), static_cast<float>(0.08 * size) };
    gtk_snapshot_push_shadow(snapshot, &shadow, 1);
    CrystalMark::draw(snapshot, size, 1, shine);
    // Closed in reverse order of opening: shadow, transform, opacity.
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_restore(snapshot);
    gtk_snapshot_pop(snapshot);
}

Gtk::SizeRequestMode QuilmLogoMark::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void QuilmLogoMark::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // Rounded up so that a fractional size fits, 63.5 asking for 64; a negative size asks for 0.
    minimum = natural = static_cast<int>(std::ceil(std::max(0.0, m_fields.size)));
    minimumBaseline = naturalBaseline = -1;
}

void QuilmLogoMark::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double size = m_fields.size;
    gtk_snapshot_save(snapshot);
    auto origin = GRAPHENE_POINT_INIT(static_cast<float>((get_width() - size) / 2), static_cast<float>((get_height() - size) / 2));
    gtk_snapshot_translate(snapshot, &origin);
    draw(snapshot, size, m_fields.grow, m_fields.shine);
    gtk_snapshot_restore(snapshot);
}

}
