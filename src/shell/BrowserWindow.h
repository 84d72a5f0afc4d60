// A main window of the program: the browser window's content with its own
// title strip instead of the system's title bar, in the dark or light scheme
// of its content. Every window shows the one shared browser state.
#pragma once

#include "shell/BrowserWindowView.h"

#include <gtkmm/applicationwindow.h>

namespace vantrel {

class BrowserWindow : public Gtk::ApplicationWindow {
public:
    static constexpr int minimumWidth = 860;
    static constexpr int minimumHeight = 540;

    BrowserWindow(BrowserWindowView::Stores stores, const Glib::RefPtr<Gio::Menu>& primaryMenu, bool offerInstall = false);

    BrowserWindowView& view() { return *m_view; }

private:
    BrowserWindowView* m_view { nullptr };
};

}
