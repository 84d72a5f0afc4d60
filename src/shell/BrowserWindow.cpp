#include "shell/BrowserWindow.h"

#include "design/Stylesheets.h"
#include "platform/AppLifecycle.h"
#include "shell/OverlayStylesheet.h"
#include "shell/WindowStylesheet.h"

#include <gtkmm/box.h>

namespace vantrel {

BrowserWindow::BrowserWindow(BrowserWindowView::Stores stores, const Glib::RefPtr<Gio::Menu>& primaryMenu, bool offerInstall)
{
    installStylesheets();
    installWindowStylesheet();
    installOverlayStylesheet();
    set_title("Vantrel");
    set_default_size(1200, 780);
    set_size_request(minimumWidth, minimumHeight);
    // The menu bar is for desktops that show it outside the window.
    set_show_menubar(false);
    // The window strip is the title bar: an empty one hides the system's.
    auto* noTitleBar = Gtk::make_managed<Gtk::Box>();
    noTitleBar->set_visible(false);
    set_titlebar(*noTitleBar);

    RootView::Screens screens;
    screens.browser = [this, stores, primaryMenu, offerInstall]() -> Gtk::Widget* {
        m_view = Gtk::make_managed<BrowserWindowView>(stores, primaryMenu, offerInstall);
        m_view->bindColorScheme(*this);
        auto* view = m_view;
        m_view->signal_destroy().connect([this, view] {
            if (m_view == view)
                m_view = nullptr;
        });
        return m_view;
    };
    screens.quit = [] { AppLifecycle::requestQuit(); };
    screens.primaryMenu = primaryMenu;
    m_root = Gtk::make_managed<RootView>(stores.settings, stores.browser, std::move(screens));
    set_child(*m_root);
}

}
