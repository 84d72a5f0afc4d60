/*
 * Draws a round swatch with cairo in a widget of constant size. Colours, diameter and ring kind
 * are fixed at construction; only the selection changes later. Measuring leaves room for the ring
 * whether or not it is shown, so a change of selection needs a redraw but no new layout.
 */
#include "chrome/GlassSwatch.h"

#include "design/Gradient.h"

#include <gtkmm/snapshot.h>

#include <cmath>

namespace vantrel {

GlassSwatch::GlassSwatch(std::optional<std::pair<Color, Color>> colors, double diameter, Ring ring)
    : m_colors(std::move(colors))
    , m_diameter(diameter)
    , m_ring(ring)
{
    add_css_class("vn-glass-swatch");
    // Lets the pointer through to the widget around it, such as the button the space editor wraps
    // it in.
    set_can_target(false);
}

void GlassSwatch::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    queue_draw();
}

Gtk::SizeRequestMode GlassSwatch::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void GlassSwatch::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // The outside ring lies 3 points beyond the circle.
    double side = m_diameter + (m_ring == Ring::outside ? 8 : 4);
    // A diameter of 24 with an outside ring asks for 32: the ring's radius is 15 and its stroke
    // reaches 15.75, within the 16 available.
    minimum = natural = static_cast<int>(std::ceil(side));
    minimumBaseline = naturalBaseline = -1;
}

void GlassSwatch::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double width = get_width();
    double height = get_height();
    auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, static_cast<int>(width), static_cast<int>(height)));
    double cx = width / 2;
    double cy = height / 2;
    double r = m_diameter / 2;
    // The CSS text colour of the widget, so the dashed edge and the ring follow the theme.
    auto primary = get_style_context()->get_color();
    if (m_colors) {
        // The gradient runs from the top left to the bottom right corner of the square around the
        // circle.
        auto gradient = Cairo::LinearGradient::create(cx - r, cy - r, cx + r, cy + r);
        gradient->add_color_stop_rgb(0, m_colors->first.r, m_colors->first.g, m_colors->first.b);
        gradient->add_color_stop_rgb(1, m_colors->second.r, m_colors->second.g, m_colors->second.b);
        cr->arc(cx, cy, r, 0, 2 * M_PI);
        cr->set_source(gradient);
        cr->fill();
    } else {
        cr->set_source_rgba(primary.get_red(), primary.get_green(), primary.get_blue(), 0.3);
        cr->set_line_width(1.5);
        cr->set_dash(std::vector<double> { 3, 2 }, 0);
        // Pulled in by half the line width, so that the outer edge of the stroke falls on r.
        cr->arc(cx, cy, r - 0.75, 0, 2 * M_PI);
        cr->stroke();
        // Without this the selection ring below would be dashed too.
        cr->unset_dash();
    }
    if (m_selected) {
        cr->set_source_rgba(primary.get_red(), primary.get_green(), primary.get_blue(), 0.9);
        cr->set_line_width(1.5);
        double ringRadius = m_ring == Ring::outside ? r + 3 : r - 0.75;
        cr->arc(cx, cy, ringRadius, 0, 2 * M_PI);
        cr->stroke();
    }
}

}
