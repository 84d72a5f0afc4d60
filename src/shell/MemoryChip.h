// The memory chip of the browser chrome: the memory the browser uses in
// total, and a popover with the breakdown, the tab counts and a button that
// puts the other tabs to sleep. Follows MemoryMonitor's figures.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

namespace vantrel {

class BrowserStore;
class MemoryMonitor;

class MemoryChip : public Gtk::MenuButton {
public:
    MemoryChip(BrowserStore& browser, MemoryMonitor& monitor);

    // The text the chip shows now.
    Glib::ustring text() const { return m_value.get_text(); }

private:
    void updateValue();
    void buildPopover();

    BrowserStore& m_browser;
    MemoryMonitor& m_monitor;
    Gtk::Label m_value;
    Gtk::Popover m_popover;
    Gtk::Box m_content { Gtk::Orientation::VERTICAL, 10 };
};

}
