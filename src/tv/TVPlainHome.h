// The TV home in its plain form: the section bar's five pills above the
// shelves of the chosen section, each shelf a titled row of tile buttons
// (title and subtitle). The keyboard focus follows the model's focus (and
// the model follows focus moved by Tab); a click on a pill opens its
// section, a click on a tile opens the tile.
#pragma once

#include "platform/Connections.h"
#include "tv/TVModel.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <vector>

namespace vantrel {

class BrowserStore;
class TVStore;

class TVPlainHome : public Gtk::Box {
public:
    TVPlainHome(TVModel& model, BrowserStore& browser, TVStore& tv, std::function<void(const TVItem&)> activate);
    ~TVPlainHome() override;

    // Moves the keyboard focus to the pill or tile the model focuses.
    void applyFocus();

    // The buttons as built now, for the views and tests that read them.
    const std::vector<Gtk::Button*>& sectionPills() const { return m_pills; }
    const std::vector<std::vector<Gtk::Button*>>& tiles() const { return m_tiles; }
    // The widget the model's focus designates, or none.
    Gtk::Widget* focusedWidget() const;

private:
    void rebuild();
    void updatePills();
    Gtk::Button* makeTile(const TVItem& item, bool big, int row, int col);

    TVModel& m_model;
    BrowserStore& m_browser;
    TVStore& m_tv;
    std::function<void(const TVItem&)> m_activate;
    Gtk::Box m_bar;
    Gtk::ScrolledWindow m_scroller;
    Gtk::Box* m_shelves { nullptr };
    std::vector<Gtk::Button*> m_pills;
    std::vector<std::vector<Gtk::Button*>> m_tiles;
    std::vector<TVShelf> m_shown;
    Gtk::Widget* m_marked { nullptr };
    bool m_rebuilding { false };
    Glib::RefPtr<Gtk::CssProvider> m_accents;
    Glib::RefPtr<Gdk::Display> m_display;
    std::vector<Gtk::Widget*> m_rowColumns;
    Connections m_connections;
};

}
