// The owner of the TV mode's window. It opens the window full screen on one
// monitor with a new root view, closes it again (leaving full screen first),
// gives the focus back to a browser window, and routes the navigation
// commands that come from outside the TV views (game controllers, the phone
// remote) to the open root view through its command hook. One shared
// instance for the whole run; main thread only.
#pragma once

#include "platform/MainQueue.h"
#include "tv/TVCommand.h"

#include <gdkmm/monitor.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>

namespace Gtk {
class Window;
}

namespace vantrel {

class BrowserStore;
class SettingsStore;
class TVNotifications;
class TVStore;
class TVWindow;

class TVManager {
public:
    struct Dependencies {
        BrowserStore& browser;
        SettingsStore& settings;
        TVStore& tv;
        TVNotifications& notifications;
    };

    // How long a close waits for the window to leave full screen before it
    // tears the window down anyway.
    static constexpr double closeFallbackDelay = 2.0;
    // The title of the controller notice during which `select` opens the mode.
    static constexpr const char* controllerNoticeTitle = "Manette connectée";

    static TVManager& shared();
    explicit TVManager(Dependencies dependencies);
    ~TVManager();

    TVManager(const TVManager&) = delete;
    TVManager& operator=(const TVManager&) = delete;

    // The open TV window; present exactly while the TV mode is open.
    TVWindow* window() const { return m_window.get(); }
    bool isOpen() const { return m_window != nullptr; }

    // The open root view's dispatcher, installed when the root view comes on
    // screen; cleared when the window goes away.
    std::function<void(TVCommand)> commandHandler;

    // Opens the TV mode on `monitor`, else on the monitor of the active
    // browser window, else on the first monitor; when it is open already,
    // brings its window to the front instead. With no monitor at all it does
    // not open.
    void open(const Glib::RefPtr<Gdk::Monitor>& monitor = {});
    // Leaves full screen and tears the window down once that is done (or
    // after closeFallbackDelay); a window that is not full screen goes at
    // once. Closing a closed mode does nothing.
    void close();
    // Tears the TV window down (its root view and the playing tab with it)
    // and gives the focus to the first visible browser window. Every way the
    // window ends comes here; a window already torn down is left alone.
    void finishClose(TVWindow& window);

    // Routes a command to the open TV mode; `select` while the mode is closed
    // opens it when the controller notice is on screen.
    void handle(TVCommand command);

    // Which windows the focus may go back to after the TV mode (the shell
    // installs "a browser window"); any visible window without one.
    static void setBrowserWindowFilter(std::function<bool(Gtk::Window&)> filter);

    // The monitor open() would choose for `requested`.
    static Glib::RefPtr<Gdk::Monitor> monitorForOpening(const Glib::RefPtr<Gdk::Monitor>& requested);

    // Emitted when a TV window has been torn down.
    sigc::signal<void()>& closed() { return m_closed; }

private:
    void enterFullScreen(const Glib::RefPtr<Gdk::Monitor>& monitor);
    void onFullscreenedChanged();
    void focusBrowserWindow();

    Dependencies m_dependencies;
    std::unique_ptr<TVWindow> m_window;
    // The window has been in full screen since it opened.
    bool m_wasFullscreen { false };
    // True from the moment close() leaves full screen until the teardown.
    bool m_closing { false };
    MainQueueWork m_fullscreenRequest;
    MainQueueWork m_closeFallback;
    sigc::signal<void()> m_closed;
};

}
