// The body of the TV pane's "Chaînes" card: every channel, hidden ones
// included, as a cell in wall order, then the add tile. Columns are 150 to
// 190 points wide, 14 points apart. Dragging a cell over another moves it
// there at once (the store saves each move); the eye hides or shows a
// channel; the tile or its pencil opens the editor; the add tile asks for a
// new channel. The grid follows the channel list whoever changes it.
#pragma once

#include "settings/ChannelCell.h"
#include "settings/ChannelList.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vantrel {

class ChannelGrid : public Gtk::Box {
public:
    struct Actions {
        // Opens the editor for (a copy of) the channel.
        std::function<void(const TVChannel&)> edit;
        // Opens the new-channel editor.
        std::function<void()> add;
    };

    ChannelGrid(ChannelList& channels, ChannelCell::TileMaker tileMaker, Actions actions);
    ~ChannelGrid() override;

    ChannelDrag& drag() { return *m_drag; }
    Gtk::FlowBox& flowBox();
    Gtk::Button& addTile() { return *m_add; }
    // The cells in the order shown.
    std::vector<ChannelCell*> cells() const;
    ChannelCell* cell(const std::string& id) const;
    double cellWidth() const { return m_cellWidth; }

    static constexpr double minimumCellWidth = 150;
    static constexpr double maximumCellWidth = 190;
    static constexpr int spacing = 14;
    // The cell width for an available width: as many columns of at least
    // the minimum as fit, each at most the maximum.
    static double cellWidthFor(int available);

private:
    class Flow;

    void reconcile();
    void toggle(const std::string& id);
    void layoutWidthChanged(int width);

    ChannelList& m_channels;
    ChannelCell::TileMaker m_tileMaker;
    Actions m_actions;
    // Shared with the cells, which may outlive the grid's members while the
    // widgets are torn down.
    std::shared_ptr<ChannelDrag> m_drag;
    double m_cellWidth = 170;
    Flow* m_flow = nullptr;
    Gtk::Button* m_add = nullptr;
    Gtk::FlowBoxChild* m_addChild = nullptr;
    std::map<std::string, ChannelCell*> m_cells;
    sigc::connection m_channelsConnection;
    sigc::connection m_widthUpdate;
};

}
