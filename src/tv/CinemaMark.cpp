/*
 * Wraps one CinemaHorizon child in a widget that measures, places and draws it by hand. The size
 * comes from the geometry alone, allocation gives the child the whole area, and the snapshot
 * layers shadow, clipped picture and outline. The child pointer turns null once the widget is
 * disposed, so layout and drawing test it first.
 */
#include "tv/CinemaMark.h"

#include "design/Drawing.h"
#include "tv/CinemaHorizon.h"

#include <cmath>
#include <gtkmm/snapshot.h>

namespace vantrel {

CinemaMark::CinemaMark(SettingsStore& settings, double width)
    : m_geometry { width }
    , m_horizon(Gtk::make_managed<CinemaHorizon>(settings, 1, -1, false))
{
    add_css_class("cinema-mark");
    // The emblem of the window the screen reader names already.
    property_accessible_role() = Gtk::Accessible::Role::NONE;
    set_can_target(false);
    set_can_focus(false);
    set_halign(Gtk::Align::START);
    set_valign(Gtk::Align::START);
    m_horizon->set_parent(*this);
    // A managed mark loses its GTK object before its C++ destructor runs:
    // the picture is let go when the object is disposed.
    m_destroyConnection = signal_destroy().connect([this] { releaseChild(); });
}

CinemaMark::~CinemaMark()
{
    m_destroyConnection.disconnect();
    // Without a GTK object the destroy handler has already released the child.
    if (gobj())
        releaseChild();
}

void CinemaMark::releaseChild()
{
    // Reached from the destroy signal or the destructor; the null pointer makes a second call do
    // nothing.
    if (m_horizon) {
        m_horizon->unparent();
        m_horizon = nullptr;
    }
}

Gtk::SizeRequestMode CinemaMark::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void CinemaMark::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    double size = orientation == Gtk::Orientation::HORIZONTAL ? m_geometry.width : m_geometry.height();
    // Rounded to whole pixels: 41.5 asks for 42. The -1 below means no baseline.
    minimum = natural = static_cast<int>(std::lround(size));
    minimumBaseline = naturalBaseline = -1;
}

void CinemaMark::size_allocate_vfunc(int width, int height, int)
{
    if (!m_horizon)
        return;
    m_horizon->size_allocate(Gtk::Allocation(0, 0, width, height), -1);
}

void CinemaMark::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    if (!m_horizon)
        return;
    GtkSnapshot* snapshot = snapshotRef->gobj();
    auto bounds = drawing::rect(0, 0, get_width(), get_height());
    const double radius = m_geometry.cornerRadius();
    drawing::shadow(snapshot, bounds, radius, Color::fromHex("#FF8A5B").withOpacity(CinemaMarkGeometry::shadowOpacity),
        m_geometry.shadowBlur(), 0, m_geometry.shadowOffset());
    auto rounded = drawing::roundedRect(bounds, radius);
    // The shadow is drawn before this clip because it reaches outside the card, and the outline
    // after the pop so that it lies over the picture.
    gtk_snapshot_push_rounded_clip(snapshot, &rounded);
    snapshot_child(*m_horizon, snapshotRef);
    gtk_snapshot_pop(snapshot);
    drawing::strokeInside(snapshot, bounds, radius, CinemaMarkGeometry::strokeWidth, Color { 1, 1, 1, CinemaMarkGeometry::strokeOpacity });
}

}
