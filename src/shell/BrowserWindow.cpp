#include "shell/BrowserWindow.h"

#include "design/Stylesheets.h"
#include "shell/WindowStylesheet.h"

#include <gtkmm/box.h>

namespace vantrel {

BrowserWindow::BrowserWindow(BrowserWindowView::Stores stores, const Glib::RefPtr<Gio::Menu>& primaryMenu, bool offerInstall)
{
    installStylesheets();
    installWindowStylesheet();
    set_title("Vantrel");
    set_default_size(1200, 780);
    set_size_request(minimumWidth, minimumHeight);
    // The menu bar is for desktops that show it outside the window.
    set_show_menubar(false);
    // The window strip is the title bar: an empty one hides the system's.
    auto* noTitleBar = Gtk::make_managed<Gtk::Box>();
    noTitleBar->set_visible(false);
    set_titlebar(*noTitleBar);

    m_view = Gtk::make_managed<BrowserWindowView>(stores, primaryMenu, offerInstall);
    m_view->bindColorScheme(*this);
    set_child(*m_view);
}

}
