// The TV home in its plain form: the section bar's five pills above the
// shelves of the chosen section, each shelf a row of 16:9 tiles (logos,
// name marks, favorites, recents, ideas) that keeps its focused tile in
// view. Tiles are sized from the home's width. The keyboard focus follows
// the model's focus (and the model follows focus moved by Tab); a click on
// a pill opens its section, a click on a tile opens the tile.
#pragma once

#include "platform/Connections.h"
#include "tv/TVModel.h"
#include "tv/TVTileBase.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>
#include <vector>

namespace vantrel {

class BrowserStore;
class SettingsStore;
class TVRow;
class TVStore;
class TVTileButton;

class TVPlainHome : public Gtk::Box {
public:
    // Rows two or more steps from the focused one are dimmed to this.
    static constexpr double distantRowOpacity = 0.55;
    // Big rows' tiles and the others', as parts of the tile width.
    static constexpr double bigTileScale = 1.18;
    static constexpr double tileScale = 0.86;

    TVPlainHome(TVModel& model, BrowserStore& browser, TVStore& tv, SettingsStore& settings, std::function<void(const TVItem&)> activate);
    ~TVPlainHome() override;

    // Moves the keyboard focus to the pill or tile the model focuses.
    void applyFocus();

    // The buttons as built now, for the views and tests that read them.
    const std::vector<Gtk::Button*>& sectionPills() const { return m_pills; }
    const std::vector<std::vector<Gtk::Button*>>& tiles() const { return m_tiles; }
    const std::vector<TVRow*>& rows() const { return m_rows; }

    // The tile width for a home `width` points wide: a fifth of what the
    // margins leave, at most 320.
    static double tileWidth(double width);
    double currentTileWidth() const { return m_tileWidth; }
    // The widget the model's focus designates, or none.
    Gtk::Widget* focusedWidget() const;

private:
    void widthChanged();
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void rebuild();
    void updatePills();
    void applyTileWidth();
    TVTileButton* makeTile(const TVItem& item, bool big, bool focused, int row, int col);

    TVModel& m_model;
    BrowserStore& m_browser;
    TVStore& m_tv;
    TVTileContext m_tileContext;
    std::function<void(const TVItem&)> m_activate;
    Gtk::Box m_bar;
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box* m_shelves { nullptr };
    std::vector<Gtk::Button*> m_pills;
    std::vector<std::vector<Gtk::Button*>> m_tiles;
    std::vector<TVShelf> m_shown;
    Gtk::Widget* m_marked { nullptr };
    bool m_rebuilding { false };
    std::vector<TVRow*> m_rows;
    double m_tileWidth;
    bool m_widthPending { false };
    Connections m_connections;
};

}
