// A real window manager on the test's own display, for the roads whose
// outcome depends on how a desktop moves the keyboard between windows.
#pragma once

#include "TestSupport.h"

#include "platform/FileSystem.h"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <sys/wait.h>

// Last: Xlib's macros would change the names of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vantrel::test {

// A real window manager, Openbox, on the test's own display while it lives:
// it takes the windows shown after it starts, gives the keyboard to new
// windows and to a clicked one, keeps a dialog above its parent and hands
// the keyboard back when the dialog goes, as a desktop does. Its settings
// are the test's own, never the machine's.
class RealWindowManager {
public:
    RealWindowManager()
    {
        // Click to focus, new windows focused, Alt+Tab to the next window:
        // the usual desktop.
        const char* settings = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <desktops><number>1</number></desktops>
  <keyboard><keybind key="A-Tab"><action name="NextWindow">
    <dialog>no</dialog><bar>no</bar><raise>no</raise>
    <finalactions><action name="Focus"/><action name="Raise"/></finalactions>
  </action></keybind></keyboard>
  <mouse><context name="Client">
    <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
  </context></mouse>
</openbox_config>
)";
        if (!writeAtomically(settings, m_folder.file("rc.xml")))
            return;
        std::string configuration = m_folder.file("rc.xml");
        std::vector<std::string> command { "openbox", "--sm-disable", "--config-file", configuration };
        std::vector<char*> argv;
        for (auto& part : command)
            argv.push_back(part.data());
        argv.push_back(nullptr);
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &m_pid, &error)) {
            ADD_FAILURE() << "openbox could not start: " << (error ? error->message : "");
            g_clear_error(&error);
            m_pid = 0;
            return;
        }
        EXPECT_TRUE(runUntil([&] { return running(); }, 10)) << "the window manager never started";
    }

    ~RealWindowManager()
    {
        if (!m_pid)
            return;
        // It gives the windows back to the display as it leaves.
        kill(m_pid, SIGTERM);
        bool ended = runUntil([&] { return waitpid(m_pid, nullptr, WNOHANG) == m_pid; }, 10);
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        g_spawn_close_pid(m_pid);
        EXPECT_TRUE(runUntil([&] { return !running(); }, 5)) << "the window manager never ended";
        // GTK reads whether a manager runs at most every 15 s. Until it sees
        // this one gone, a window it shows may leave the corner where a test
        // puts the pointer to the root window, and the window never gets the
        // keyboard.
        if (GdkDisplay* display = gdk_display_get_default(); display && GDK_IS_X11_DISPLAY(display)) {
            GdkX11Screen* screen = gdk_x11_display_get_screen(display);
            EXPECT_TRUE(runUntil([&] { return !gdk_x11_screen_supports_net_wm_hint(screen, "_NET_ACTIVE_WINDOW"); }, 30)) << "GTK never saw the window manager leave";
        }
    }

    RealWindowManager(const RealWindowManager&) = delete;
    RealWindowManager& operator=(const RealWindowManager&) = delete;

    // Whether a window manager named "Openbox" announces itself on the
    // display's root window.
    static bool running()
    {
        Display* display = xDisplay();
        if (!display)
            return false;
        auto check = windowProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        if (check.size() < sizeof(Window))
            return false;
        Window window = 0;
        std::memcpy(&window, check.data(), sizeof window);
        auto name = windowProperty(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False));
        return std::string(name.begin(), name.end()) == "Openbox";
    }

    // Whether the window manager has taken `window` (it marks the windows
    // it manages with WM_STATE).
    static bool manages(Gtk::Window& window)
    {
        Display* display = xDisplay();
        GdkSurface* surface = window.get_surface() ? window.get_surface()->gobj() : nullptr;
        if (!display || !surface || !GDK_IS_X11_SURFACE(surface))
            return false;
        Atom state = XInternAtom(display, "WM_STATE", False);
        return !windowProperty(display, gdk_x11_surface_get_xid(surface), "WM_STATE", state).empty();
    }

    // Asks the window manager to make `window` the active one, as a
    // taskbar or a pager does (xdotool sends the request and waits until
    // the manager announces the window as active).
    static bool activate(Gtk::Window& window)
    {
        GdkSurface* surface = window.get_surface() ? window.get_surface()->gobj() : nullptr;
        if (!surface || !GDK_IS_X11_SURFACE(surface))
            return false;
        std::string id = std::to_string(gdk_x11_surface_get_xid(surface));
        std::vector<std::string> command { "xdotool", "windowactivate", "--sync", id };
        std::vector<char*> argv;
        for (auto& part : command)
            argv.push_back(part.data());
        argv.push_back(nullptr);
        gint status = 0;
        GError* error = nullptr;
        bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status, &error);
        g_clear_error(&error);
        return ran && g_spawn_check_wait_status(status, nullptr);
    }

private:
    static Display* xDisplay()
    {
        GdkDisplay* display = gdk_display_get_default();
        return display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
    }

    // The bytes of a property, empty when the window or the property is
    // missing (a window that is gone raises no error).
    static std::vector<unsigned char> windowProperty(Display* display, Window window, const char* name, Atom type)
    {
        GdkDisplay* gdkDisplay = gdk_display_get_default();
        gdk_x11_display_error_trap_push(gdkDisplay);
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        int status = XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actualType, &format, &count, &left, &data);
        bool failed = gdk_x11_display_error_trap_pop(gdkDisplay) != 0;
        std::vector<unsigned char> bytes;
        if (!failed && status == Success && data && actualType == type && count > 0) {
            // Format 32 is handed over in longs.
            size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
            bytes.assign(data, data + count * unit);
        }
        if (data)
            XFree(data);
        return bytes;
    }

    TemporaryFolder m_folder;
    GPid m_pid { 0 };
};

}
