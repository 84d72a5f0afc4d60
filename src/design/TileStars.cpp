/*
 * Reserves a fixed square in the layout and lets pointer events through.
 */
#include "design/TileStars.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

TileStars::TileStars(double size)
    : m_size(size)
{
    add_css_class("vn-tile-stars");
    set_can_target(false);
}

Gtk::SizeRequestMode TileStars::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void TileStars::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // Rounded up so the side always fits: 40.2 asks for 41; a negative size asks for 0.
    minimum = natural = static_cast<int>(std::ceil(std::max(0.0, m_size)));
    minimumBaseline = naturalBaseline = -1;
}

}
