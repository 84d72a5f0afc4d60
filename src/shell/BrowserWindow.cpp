#include "shell/BrowserWindow.h"

#include "design/Stylesheets.h"
#include "platform/AppLifecycle.h"
#include "platform/IdleMonitor.h"
#include "shell/OverlayStylesheet.h"
#include "shell/PopoverFocus.h"
#include "shell/WindowStylesheet.h"

#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerlegacy.h>

#include <optional>
#include <string>

namespace vantrel {

namespace {

int liveWindows = 0;

// The person's keys, clicks, pointer moves and scrolls anywhere in a window
// (its pages included, seen on their way down) tell the idle watch they are
// here, at most once a second.
gboolean inputEvent(GtkEventControllerLegacy*, GdkEvent* event, gpointer)
{
    switch (gdk_event_get_event_type(event)) {
    case GDK_KEY_PRESS:
    case GDK_BUTTON_PRESS:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN: {
        static gint64 lastCounted = 0;
        gint64 now = g_get_monotonic_time();
        if (now - lastCounted >= G_USEC_PER_SEC) {
            lastCounted = now;
            IdleMonitor::inputSeen();
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

// The command a pointer button stands for: the back and forward buttons
// (8 and 9 on X11 and Wayland alike).
std::optional<std::string> historyButtonAction(guint button)
{
    if (button == 8)
        return std::string("app.back");
    if (button == 9)
        return std::string("app.forward");
    return std::nullopt;
}

}

BrowserWindow::BrowserWindow(BrowserWindowView::Stores stores, const Glib::RefPtr<Gio::Menu>& primaryMenu, bool offerInstall)
{
    ++liveWindows;
    installStylesheets();
    installWindowStylesheet();
    installOverlayStylesheet();
    installPopoverFocusReturn();
    set_title("Vantrel");
    set_default_size(1200, 780);
    set_size_request(minimumWidth, minimumHeight);
    // The menu bar is for desktops that show it outside the window.
    set_show_menubar(false);
    // The window strip is the title bar: an empty one hides the system's.
    auto* noTitleBar = Gtk::make_managed<Gtk::Box>();
    noTitleBar->set_visible(false);
    set_titlebar(*noTitleBar);
    auto input = Gtk::EventControllerLegacy::create();
    input->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    g_signal_connect(input->gobj(), "event", G_CALLBACK(inputEvent), nullptr);
    add_controller(input);
    // The pointer's back and forward buttons, over the page as anywhere in
    // the window, go back and forward as every browser here does: before
    // the page sees them, so a page cannot take them.
    auto historyButtons = Gtk::EventControllerLegacy::create();
    historyButtons->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    historyButtons->signal_event().connect([this](const Glib::RefPtr<const Gdk::Event>& event) {
        auto type = event->get_event_type();
        if (type != Gdk::Event::Type::BUTTON_PRESS && type != Gdk::Event::Type::BUTTON_RELEASE)
            return false;
        auto action = historyButtonAction(event->get_button());
        if (!action || !m_view || !m_view->get_mapped())
            return false;
        if (type == Gdk::Event::Type::BUTTON_PRESS)
            activate_action(*action);
        return true;
    }, false);
    add_controller(historyButtons);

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

BrowserWindow::~BrowserWindow()
{
    --liveWindows;
}

int BrowserWindow::liveCount()
{
    return liveWindows;
}

}
