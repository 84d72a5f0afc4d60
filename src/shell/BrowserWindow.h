// A main window of the program: the root view's screen (the browser window's
// content with its own title strip instead of the system's title bar, or the
// terms gate, the simple mode or the onboarding), in the dark or light scheme
// of its content. Every window shows the one shared browser state.
#pragma once

#include "shell/BrowserWindowView.h"
#include "shell/RootView.h"

#include <gtkmm/applicationwindow.h>

namespace vantrel {

class BrowserWindow : public Gtk::ApplicationWindow {
public:
    static constexpr int minimumWidth = 860;
    static constexpr int minimumHeight = 540;

    BrowserWindow(BrowserWindowView::Stores stores, const Glib::RefPtr<Gio::Menu>& primaryMenu, bool offerInstall = false);
    ~BrowserWindow() override;

    // How many browser windows exist now, open or closed but not yet freed.
    static int liveCount();

    // The browser window's content while the root view shows it; none while
    // another screen is up.
    BrowserWindowView* view() { return m_view; }
    RootView& root() { return *m_root; }

private:
    BrowserWindowView* m_view { nullptr };
    RootView* m_root { nullptr };
};

}
