// A main window: a header with the primary menu and the memory chip, the
// active tab's page, and the store's toasts over it. Every window shows the
// one shared browser state.
//
// FIXME: a stand-in until the browser window with its sidebar, command bar,
// panes and overlays takes its place; it keeps only what the shell itself
// needs to be usable (the menu, the page, the chip and the toasts).
#pragma once

#include <giomm/menu.h>
#include <gtkmm/applicationwindow.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <memory>

namespace vantrel {

class BrowserStore;
class BrowserTab;
class MemoryMonitor;
class WebViewHost;

class ShellWindow : public Gtk::ApplicationWindow {
public:
    static constexpr int minimumWidth = 860;
    static constexpr int minimumHeight = 540;

    ShellWindow(BrowserStore& browser, MemoryMonitor& monitor, const Glib::RefPtr<Gio::Menu>& primaryMenu);

private:
    void showActiveTab();
    void showToasts();

    BrowserStore& m_browser;
    Gtk::Overlay m_overlay;
    Gtk::Box m_page { Gtk::Orientation::VERTICAL, 0 };
    Gtk::Label m_placeholder;
    WebViewHost* m_host { nullptr };
    Gtk::Box m_toasts { Gtk::Orientation::VERTICAL, 8 };
};

}
