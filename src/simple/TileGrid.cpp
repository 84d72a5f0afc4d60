/*
 * Centres a FlowBox inside a widget that decides how wide the grid may be. Tiles go straight into
 * the flow box, while GTK drives the measure and allocate overrides. Both take their width from
 * gridWidth, so the height asked for fits the width later given. The flow box is a member parented
 * by hand, so it must be detached before the grid goes.
 */
#include "simple/TileGrid.h"

#include <algorithm>

namespace vantrel {

TileGrid::TileGrid()
{
    add_css_class("vn-simple-tile-grid");
    set_hexpand(true);
    m_flow.set_homogeneous(true);
    m_flow.set_selection_mode(Gtk::SelectionMode::NONE);
    m_flow.set_column_spacing(spacing);
    m_flow.set_row_spacing(spacing);
    m_flow.set_min_children_per_line(1);
    // columns(900) is 918 / 188 = 4, so a row never holds more than four tiles.
    m_flow.set_max_children_per_line(static_cast<guint>(columns(maximumWidth)));
    m_flow.set_activate_on_single_click(false);
    m_flow.set_parent(*this);
    // A managed grid loses its GTK object before its destructor runs.
    signal_destroy().connect([this] { releaseFlow(); });
}

TileGrid::~TileGrid()
{
    releaseFlow();
}

void TileGrid::releaseFlow()
{
    // The parent check lets the second of the two calls, from the destroy signal and the
    // destructor, do nothing.
    if (gobj() && m_flow.get_parent())
        m_flow.unparent();
}

int TileGrid::columns(int width)
{
    // Each column but the last brings a gap, so one extra gap is added to the width before
    // dividing: 600 gives 618 / 188 = 3 columns.
    int fit = (std::min(width, maximumWidth) + spacing) / (minimumColumn + spacing);
    return std::max(1, fit);
}

int TileGrid::gridWidth(int width)
{
    int count = columns(width);
    // Keeps columns from growing past 220: at 350 one column fits, so the grid is 220 wide and the
    // rest becomes margin.
    int widest = count * maximumColumn + (count - 1) * spacing;
    return std::max(0, std::min({ width, maximumWidth, widest }));
}

void TileGrid::append(Gtk::Widget& tile)
{
    m_flow.append(tile);
    // The flow box's own child takes no focus ring of its own: the tile does.
    if (auto* child = tile.get_parent())
        child->set_focusable(false);
}

void TileGrid::removeAll()
{
    // The remaining children move up after each removal, so index 0 is read until it is empty.
    while (auto* child = m_flow.get_child_at_index(0))
        m_flow.remove(*child);
}

std::vector<Gtk::Widget*> TileGrid::tiles() const
{
    std::vector<Gtk::Widget*> found;
    for (int index = 0;; ++index) {
        auto* child = const_cast<Gtk::FlowBox&>(m_flow).get_child_at_index(index);
        if (!child)
            break;
        // The flow box wraps each tile in a child of its own, so the tile is one level down.
        if (auto* tile = child->get_child())
            found.push_back(tile);
    }
    return found;
}

Gtk::SizeRequestMode TileGrid::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void TileGrid::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    minimumBaseline = -1;
    naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        int childMinimum = 0;
        int childNatural = 0;
        int ignored = 0;
        m_flow.measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
        minimum = childMinimum;
        natural = std::max(childMinimum, maximumWidth);
        return;
    }
    // A negative forSize means no width is known yet; the height is then measured for the full
    // 900.
    int width = forSize < 0 ? maximumWidth : gridWidth(forSize);
    int childMinimum = 0;
    int childNatural = 0;
    int ignored = 0;
    int flowMinimumWidth = 0;
    m_flow.measure(Gtk::Orientation::HORIZONTAL, -1, flowMinimumWidth, ignored, ignored, ignored);
    m_flow.measure(orientation, std::max(width, flowMinimumWidth), childMinimum, childNatural, ignored, ignored);
    minimum = childMinimum;
    natural = childNatural;
}

void TileGrid::size_allocate_vfunc(int width, int height, int baseline)
{
    int flowMinimumWidth = 0;
    int ignored = 0;
    m_flow.measure(Gtk::Orientation::HORIZONTAL, -1, flowMinimumWidth, ignored, ignored, ignored);
    // The same lower bound as in measure_vfunc, so both work with one width. Given 1000, the grid
    // takes 900 and starts at 50.
    int grid = std::max(gridWidth(width), flowMinimumWidth);
    Gtk::Allocation allocation((width - grid) / 2, 0, grid, height);
    m_flow.size_allocate(allocation, baseline);
}

}
