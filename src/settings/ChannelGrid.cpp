/*
 * Keeps a flow box of channel cells in step with a ChannelList and fits the cells to the available
 * width. A change in the list runs reconcile, which removes, updates or adds cells by id and then
 * has the flow box sort itself by list position. Editing and adding go out through the Actions
 * callbacks, while the eye writes to the list and the cell follows from the list's signal. Width
 * changes come from Flow, wait for an idle callback, and end in one common width for the cells and
 * the add tile.
 */
#include "settings/ChannelGrid.h"

#include "design/Accessibility.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"

#include <glibmm/main.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

// The flow box, telling the grid when its width changes so the cells can
// take the width of its columns.
class ChannelGrid::Flow : public Gtk::FlowBox {
public:
    explicit Flow(ChannelGrid& grid)
        : m_grid(grid)
    {
    }

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override
    {
        Gtk::FlowBox::size_allocate_vfunc(width, height, baseline);
        // Resizing the cells causes another layout pass. Reacting only to a new width keeps that
        // pass from scheduling yet another update.
        if (width != m_lastWidth) {
            m_lastWidth = width;
            // Sizes change after this layout pass, never inside it.
            m_grid.m_widthUpdate.disconnect();
            // The callback returns false to run once. As the pending one was disconnected just
            // before, several width changes in a row lead to a single update with the last width.
            m_grid.m_widthUpdate = Glib::signal_idle().connect([this, width] {
                m_grid.layoutWidthChanged(width);
                return false;
            });
        }
    }

private:
    ChannelGrid& m_grid;
    int m_lastWidth = -1;
};

double ChannelGrid::cellWidthFor(int available)
{
    if (available <= 0)
        return (minimumCellWidth + maximumCellWidth) / 2;
    // Each column but the last is followed by a gap, so adding one gap to the available width
    // allows a plain division. For 700: 714 / 164 gives 4 columns, and (700 - 3 * 14) / 4 = 164.5,
    // floored to 164.
    int columns = std::max(1, static_cast<int>((available + spacing) / (minimumCellWidth + spacing)));
    double width = (available - spacing * (columns - 1)) / static_cast<double>(columns);
    // Rounding down keeps the columns from adding up to more than the available width. The clamp
    // acts when a single column is too wide or too narrow: 200 gives 190, and 100 gives 150.
    return std::floor(std::clamp(width, minimumCellWidth, maximumCellWidth));
}

ChannelGrid::ChannelGrid(ChannelList& channels, ChannelCell::TileMaker tileMaker, Actions actions)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , m_channels(channels)
    , m_tileMaker(std::move(tileMaker))
    , m_actions(std::move(actions))
    , m_drag(std::make_shared<ChannelDrag>(channels))
{
    add_css_class("vn-channel-grid");
    set_hexpand(true);

    m_flow = Gtk::make_managed<Flow>(*this);
    m_flow->set_selection_mode(Gtk::SelectionMode::NONE);
    m_flow->set_homogeneous(true);
    m_flow->set_column_spacing(spacing);
    m_flow->set_row_spacing(spacing);
    m_flow->set_min_children_per_line(1);
    m_flow->set_max_children_per_line(12);
    m_flow->set_activate_on_single_click(false);
    m_flow->set_hexpand(true);
    m_flow->set_halign(Gtk::Align::FILL);
    append(*m_flow);

    // The add tile: a dashed 16:9 frame with a plus and "Ajouter".
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    label->set_valign(Gtk::Align::CENTER);
    label->set_halign(Gtk::Align::CENTER);
    auto* plus = Gtk::make_managed<SymbolImage>("plus", 20, FontWeight::medium);
    label->append(*plus);
    auto* text = Gtk::make_managed<Gtk::Label>(L("Ajouter"));
    text->add_css_class("vn-add-tile-label");
    label->append(*text);
    m_add = Gtk::make_managed<Gtk::Button>();
    m_add->set_child(*label);
    m_add->add_css_class("vn-add-tile");
    m_add->set_halign(Gtk::Align::CENTER);
    m_add->set_valign(Gtk::Align::CENTER);
    m_add->set_focus_on_click(false);
    setAccessibleName(*m_add, L("Ajouter une chaîne"));
    setTooltip(*m_add, L("Ajouter une chaîne"));
    m_add->set_size_request(static_cast<int>(m_cellWidth), static_cast<int>(std::round(m_cellWidth * ChannelCell::aspect)));
    PressableStyle::apply(*m_add);
    m_add->signal_clicked().connect([this] {
        if (m_actions.add)
            m_actions.add();
    });
    m_addChild = Gtk::make_managed<Gtk::FlowBoxChild>();
    m_addChild->set_child(*m_add);
    // The keyboard focus belongs to the button, so the wrapper must not be a second stop on the
    // way to it.
    m_addChild->set_focusable(false);
    m_flow->append(*m_addChild);

    // Cells keep their widgets while the order changes (a drag in progress
    // holds on to its cell): the order is the sort of the flow box.
    m_flow->set_sort_func([this](Gtk::FlowBoxChild* a, Gtk::FlowBoxChild* b) {
        // The add tile is not a ChannelCell and gets the largest possible position, which keeps it
        // last. A cell whose id is not in the list gets the list's size, after the channels but
        // before the add tile.
        auto position = [this](Gtk::FlowBoxChild* child) -> size_t {
            auto* cell = dynamic_cast<ChannelCell*>(child->get_child());
            if (!cell)
                return static_cast<size_t>(-1);
            const auto& list = m_channels.channels();
            auto found = std::find_if(list.begin(), list.end(), [cell](const TVChannel& channel) { return channel.id == cell->channel().id; });
            return static_cast<size_t>(found - list.begin());
        };
        size_t first = position(a);
        size_t second = position(b);
        return first < second ? -1 : (first > second ? 1 : 0);
    });

    // All cells are refreshed because a change can concern two of them: the one that gains the
    // faded look and the one that loses it.
    m_drag->changed().connect([this] {
        for (auto& [id, cell] : m_cells)
            cell->updateLook();
    });
    m_channelsConnection = m_channels.changed().connect(sigc::mem_fun(*this, &ChannelGrid::reconcile));
    // The signal reports later changes only, so the channels already in the list need this first
    // call.
    reconcile();
}

ChannelGrid::~ChannelGrid()
{
    // The list is only referenced and can outlive the grid. A signal or idle callback left
    // connected would call into a destroyed object.
    m_channelsConnection.disconnect();
    m_widthUpdate.disconnect();
}

Gtk::FlowBox& ChannelGrid::flowBox()
{
    return *m_flow;
}

std::vector<ChannelCell*> ChannelGrid::cells() const
{
    std::vector<ChannelCell*> shown;
    for (int index = 0;; ++index) {
        auto* child = m_flow->get_child_at_index(index);
        if (!child)
            break;
        // The cast skips the add tile, which shares the flow box with the cells.
        if (auto* cell = dynamic_cast<ChannelCell*>(child->get_child()))
            shown.push_back(cell);
    }
    return shown;
}

ChannelCell* ChannelGrid::cell(const std::string& id) const
{
    auto found = m_cells.find(id);
    return found == m_cells.end() ? nullptr : found->second;
}

void ChannelGrid::reconcile()
{
    const auto& list = m_channels.channels();
    // Cells of channels that are gone.
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        bool kept = std::any_of(list.begin(), list.end(), [&](const TVChannel& channel) { return channel.id == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        // The flow box holds the wrapper, not the cell, so the wrapper is what must be removed.
        // The cell goes with it, and the plain pointer in m_cells has to be erased straight after.
        if (auto* child = dynamic_cast<Gtk::FlowBoxChild*>(it->second->get_parent()))
            m_flow->remove(*child);
        it = m_cells.erase(it);
    }
    // New and changed ones. A list holding one id twice shows it once.
    for (const auto& channel : list) {
        // For a repeated id the cell ends up with the last record's data, yet sorts at the first
        // one's position.
        if (auto* existing = cell(channel.id)) {
            existing->setChannel(channel);
            continue;
        }
        // The callbacks outlive this loop, so they capture a copy of the id. They look the cell up
        // when they run, and so use the channel's current data rather than the data it was made
        // with.
        std::string id = channel.id;
        auto* made = Gtk::make_managed<ChannelCell>(
            channel, m_cellWidth, m_tileMaker, m_drag,
            [this, id] {
                if (auto* shown = cell(id); shown && m_actions.edit)
                    m_actions.edit(shown->channel());
            },
            [this, id] { toggle(id); });
        auto* child = Gtk::make_managed<Gtk::FlowBoxChild>();
        child->set_child(*made);
        child->set_focusable(false);
        m_flow->append(*child);
        m_cells[id] = made;
    }
    // Updating a cell does not move it. After a reorder this is the only step that puts the cells
    // in their new places.
    m_flow->invalidate_sort();
}

void ChannelGrid::toggle(const std::string& id)
{
    auto* shown = cell(id);
    if (!shown)
        return;
    // The cell's own record stays as it is; the new state reaches it through the list's signal and
    // reconcile.
    TVChannel copy = shown->channel();
    copy.enabled = !copy.enabled;
    m_channels.updateChannel(copy);
}

void ChannelGrid::layoutWidthChanged(int width)
{
    double cellWidth = cellWidthFor(width);
    // Cell widths are whole numbers, so a difference under 0.5 means the same width. Going from
    // 700 to 701 gives 164 both times and changes nothing.
    if (std::abs(cellWidth - m_cellWidth) < 0.5)
        return;
    m_cellWidth = cellWidth;
    for (auto& [id, cell] : m_cells)
        cell->setWidth(cellWidth);
    // The add tile is not in m_cells, so the loop above does not reach it.
    m_add->set_size_request(static_cast<int>(cellWidth), static_cast<int>(std::round(cellWidth * ChannelCell::aspect)));
}

}
