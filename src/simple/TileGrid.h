// The grid of the simple home: as many columns of tiles as fit, each column
// 170 to 220 points wide with 18 points between columns and rows, the whole
// grid at most 900 points wide and centred in the width it is given. A
// FlowBox lays the tiles out inside the width this frame chooses.
#pragma once

#include <gtkmm/flowbox.h>
#include <gtkmm/widget.h>

namespace vantrel {

class TileGrid : public Gtk::Widget {
public:
    static constexpr int minimumColumn = 170;
    static constexpr int maximumColumn = 220;
    static constexpr int spacing = 18;
    static constexpr int maximumWidth = 900;

    TileGrid();
    ~TileGrid() override;

    // The columns that fit in `width`, and the grid's width there.
    static int columns(int width);
    static int gridWidth(int width);

    void append(Gtk::Widget& tile);
    void removeAll();
    Gtk::FlowBox& flowBox() { return m_flow; }
    // The tiles in their order.
    std::vector<Gtk::Widget*> tiles() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    void releaseFlow();
    Gtk::FlowBox m_flow;
};

}
