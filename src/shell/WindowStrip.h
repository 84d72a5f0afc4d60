// The strip along the top of a browser window by which it is dragged (a
// double click maximises it), with the window's own buttons (close, minimise,
// maximise), the primary menu and the memory chip. The program draws its
// own title bar, so these live here.
#pragma once

#include <giomm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/windowhandle.h>

namespace vantrel {

class BrowserStore;
class MemoryMonitor;

// The primary menu's button ("Menu principal"), its items showing their
// shortcuts as the program names them.
Gtk::MenuButton* makePrimaryMenuButton(const Glib::RefPtr<Gio::Menu>& primaryMenu);

class WindowStrip : public Gtk::WindowHandle {
public:
    static constexpr int height = 30;

    WindowStrip(BrowserStore& browser, MemoryMonitor& monitor, const Glib::RefPtr<Gio::Menu>& primaryMenu);

    // The top bar has a memory chip of its own: while it shows, this one
    // steps aside so that the window shows one.
    void setMemoryChipShown(bool shown);

private:
    Gtk::Widget* m_memoryChip { nullptr };
};

}
