#include "tv/TVManager.h"

#include "browser/BrowserStore.h"
#include "storage/SettingsStore.h"
#include "tv/TVNotifications.h"
#include "tv/TVRootView.h"
#include "tv/TVStore.h"
#include "tv/TVStylesheet.h"
#include "tv/TVWindow.h"

#include <gdkmm/display.h>
#include <gdkmm/surface.h>
#include <gtkmm/application.h>

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <algorithm>

namespace vantrel {

namespace {

std::function<bool(Gtk::Window&)>& browserWindowFilter()
{
    static std::function<bool(Gtk::Window&)> filter;
    return filter;
}

// The program's windows: the application's first, most recently focused
// first, then every other toplevel.
std::vector<Gtk::Window*> programWindows()
{
    std::vector<Gtk::Window*> windows;
    if (auto application = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default()))
        windows = application->get_windows();
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (std::find(windows.begin(), windows.end(), window) == windows.end())
            windows.push_back(window);
    }
    return windows;
}

// The time the focus request for `window` carries. GTK would stamp it with
// the last input event it saw, which may be long past when the mode ends by
// the controller, the phone or a timer; and an X server drops a focus
// request older than its last focus change, which the TV window's own
// disappearance just was. The browser window would then never take the
// focus back. The server's present time is when the close really happens.
guint32 focusRequestTime(Gtk::Window& window)
{
#ifdef GDK_WINDOWING_X11
    auto surface = window.get_surface();
    if (surface && GDK_IS_X11_SURFACE(surface->gobj()))
        return gdk_x11_get_server_time(surface->gobj());
#endif
    return GDK_CURRENT_TIME;
}

bool canTakeFocusBack(Gtk::Window& window)
{
    if (dynamic_cast<TVWindow*>(&window) || !window.get_visible() || window.get_transient_for())
        return false;
    const auto& filter = browserWindowFilter();
    return !filter || filter(window);
}

}

TVManager& TVManager::shared()
{
    static TVManager* instance = new TVManager(Dependencies {
        BrowserStore::shared(),
        SettingsStore::shared(),
        TVStore::shared(),
        TVNotifications::shared(),
    });
    return *instance;
}

TVManager::TVManager(Dependencies dependencies)
    : m_dependencies(dependencies)
{
}

TVManager::~TVManager()
{
    if (m_window)
        finishClose(*m_window);
}

void TVManager::setBrowserWindowFilter(std::function<bool(Gtk::Window&)> filter)
{
    browserWindowFilter() = std::move(filter);
}

Glib::RefPtr<Gdk::Monitor> TVManager::monitorForOpening(const Glib::RefPtr<Gdk::Monitor>& requested)
{
    if (requested)
        return requested;
    auto display = Gdk::Display::get_default();
    if (!display)
        return {};
    // The monitor of the window that has the focus (the key window).
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (dynamic_cast<TVWindow*>(window) || !window->is_active())
            continue;
        if (auto surface = window->get_surface()) {
            if (auto monitor = display->get_monitor_at_surface(surface))
                return monitor;
        }
    }
    auto monitors = display->get_monitors();
    if (!monitors || monitors->get_n_items() == 0)
        return {};
    return std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
}

void TVManager::open(const Glib::RefPtr<Gdk::Monitor>& requested)
{
    if (m_window) {
        m_window->present();
        return;
    }
    auto monitor = monitorForOpening(requested);
    if (!monitor)
        return;
    installTVStylesheet();

    auto window = std::make_unique<TVWindow>();
    Gdk::Rectangle frame;
    monitor->get_geometry(frame);
    window->set_default_size(frame.get_width(), frame.get_height());
    window->set_child(*Gtk::make_managed<TVRootView>(TVRootView::Environment {
        m_dependencies.browser,
        m_dependencies.settings,
        m_dependencies.tv,
        m_dependencies.notifications,
        this,
    }));

    auto* raw = window.get();
    // Every way the window can end goes through finishClose: the close
    // request (Alt+F4, the window manager) included, so no page keeps
    // playing without a window.
    window->signal_close_request().connect(
        [this, raw] {
            finishClose(*raw);
            return true;
        },
        false);
    window->property_fullscreened().signal_changed().connect(sigc::mem_fun(*this, &TVManager::onFullscreenedChanged));

    m_window = std::move(window);
    m_wasFullscreen = false;
    m_closing = false;
    m_window->present();

    // Full screen on the next turn of the main loop, once the window is up.
    m_fullscreenRequest.cancel();
    m_fullscreenRequest = MainQueue::postAfter(0, [this, monitor] { enterFullScreen(monitor); });
    m_window->hideCursorUntilMouseMoves();
}

void TVManager::enterFullScreen(const Glib::RefPtr<Gdk::Monitor>& monitor)
{
    if (!m_window || m_window->is_fullscreen())
        return;
    m_window->fullscreen_on_monitor(monitor);
}

void TVManager::onFullscreenedChanged()
{
    if (!m_window)
        return;
    bool fullscreen = m_window->is_fullscreen();
    if (fullscreen) {
        m_wasFullscreen = true;
        return;
    }
    // Leaving full screen by any means ends the TV mode.
    if (m_wasFullscreen)
        finishClose(*m_window);
}

void TVManager::close()
{
    // A close already waiting for the desktop keeps its fallback.
    if (!m_window || m_closing)
        return;
    if (!m_window->is_fullscreen()) {
        finishClose(*m_window);
        return;
    }
    m_closing = true;
    m_window->unfullscreen();
    m_closeFallback.cancel();
    TVWindow* closing = m_window.get();
    m_closeFallback = MainQueue::postAfter(closeFallbackDelay, [this, closing] {
        // Only the window this close was for, if it is still up.
        if (m_window.get() == closing && closing->get_visible())
            finishClose(*closing);
    });
}

void TVManager::finishClose(TVWindow& window)
{
    if (m_window.get() != &window)
        return;
    auto dying = std::move(m_window);
    commandHandler = nullptr;
    m_closing = false;
    m_wasFullscreen = false;
    m_fullscreenRequest.cancel();
    m_closeFallback.cancel();

    dying->set_visible(false);
    // The root view goes with the content, and the playing tab with it. The
    // view may outlive its removal for a moment (the accessibility bridge
    // can hold it), so it lets go of the page and the remote first.
    if (auto* root = dynamic_cast<TVRootView*>(dying->get_child()))
        root->disappear();
    dying->unset_child();
    // The window itself goes on the next turn: this may run inside one of
    // its own signal handlers.
    MainQueue::post([window = dying.release()] { delete window; });
    focusBrowserWindow();
    m_closed.emit();
}

void TVManager::focusBrowserWindow()
{
    for (auto* window : programWindows()) {
        if (window && canTakeFocusBack(*window)) {
            window->present(focusRequestTime(*window));
            return;
        }
    }
}

void TVManager::handle(TVCommand command)
{
    if (!m_window && command == TVCommand::select) {
        const auto& toasts = m_dependencies.browser.toasts.get();
        bool noticeShown = std::any_of(toasts.begin(), toasts.end(), [](const Toast& toast) { return toast.title == controllerNoticeTitle; });
        if (noticeShown) {
            open();
            return;
        }
    }
    if (commandHandler)
        commandHandler(command);
}

}
