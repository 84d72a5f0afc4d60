/*
 * Draws a square tile with a shadow, a pale vertical gradient, a globe and a hairline border, all
 * sized as fractions of one side length. The static draw() makes the whole picture from its
 * arguments alone; the widget only centres the square in its allocation and passes its fields on.
 * Changing the assemble or shine value queues a redraw and no new layout, because the measured
 * size depends on neither.
 */
#include "design/CrystalMark.h"

#include "design/Drawing.h"
#include "design/VantrelGlobe.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

CrystalMark::CrystalMark(double size, double assemble, double shine)
    : m_size(size)
    , m_assemble(assemble)
    , m_shine(shine)
{
    add_css_class("vn-crystal-mark");
    // Pointer events pass through the mark to whatever lies behind it.
    set_can_target(false);
}

CrystalMark::~CrystalMark() = default;

void CrystalMark::setAssemble(double assemble)
{
    if (assemble == m_assemble)
        return;
    m_assemble = assemble;
    queue_draw();
}

void CrystalMark::setShine(double shine)
{
    if (shine == m_shine)
        return;
    m_shine = shine;
    queue_draw();
}

double CrystalMark::shadowOpacity(double size)
{
    return size > 40 ? 0.14 : 0.08;
}

double CrystalMark::globeSize(double size)
{
    // A tile of 100 gives a globe square of about 69.
    return size * discFraction * 2.7 / 2;
}

void CrystalMark::draw(GtkSnapshot* snapshot, double size, double assemble, double shine)
{
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!(size > 0) || !std::isfinite(size))
        return;
    auto bounds = drawing::rect(0, 0, size, size);
    double radius = cornerFraction * size;
    // Drawn before the clip is pushed, which would cut off the part outside the tile.
    drawing::shadow(snapshot, bounds, radius, Color::fromHex(VantrelGlobe::shadowColor).withOpacity(shadowOpacity(size)), 0.06 * size, 0,
        0.025 * size);

    GskRoundedRect clip = drawing::roundedRect(bounds, radius);
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    drawing::linearGradient(snapshot, bounds,
        LinearGradient::evenlySpaced({ Color { 1, 1, 1, 1 }, Color::fromHex("#F7F7FC") }, UnitPoint::top(), UnitPoint::bottom()));
    double globe = globeSize(size);
    gtk_snapshot_save(snapshot);
    auto origin = GRAPHENE_POINT_INIT(static_cast<float>((size - globe) / 2), static_cast<float>((size - globe) / 2));
    gtk_snapshot_translate(snapshot, &origin);
    // The globe's own shadow and rim are off, as the tile draws its own shadow and border.
    VantrelGlobe::draw(snapshot, { .size = globe, .assemble = assemble, .shine = shine, .reflection = true, .shadow = false, .rim = false });
    gtk_snapshot_restore(snapshot);
    // After the restore, so the border is in the tile's coordinates and lies over the globe.
    drawing::strokeInside(snapshot, bounds, radius, 0.006 * size, Color::fromHex("#141A3C").withOpacity(0.07));
    gtk_snapshot_pop(snapshot);
}

Gtk::SizeRequestMode CrystalMark::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void CrystalMark::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // Rounded up so that the mark is not cut: 20.5 asks for 21. A negative size asks for 0, and
    // the baselines of -1 mean there is none.
    minimum = natural = static_cast<int>(std::ceil(std::max(0.0, m_size)));
    minimumBaseline = naturalBaseline = -1;
}

void CrystalMark::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    GtkSnapshot* snapshot = snapshotRef->gobj();
    gtk_snapshot_save(snapshot);
    auto origin = GRAPHENE_POINT_INIT(static_cast<float>((get_width() - m_size) / 2), static_cast<float>((get_height() - m_size) / 2));
    gtk_snapshot_translate(snapshot, &origin);
    draw(snapshot, m_size, m_assemble, m_shine);
    gtk_snapshot_restore(snapshot);
}

}
