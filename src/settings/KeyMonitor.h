// Sees every key press of every window of the program before anything else
// there does, while it lives: a capture-phase key controller on each
// window (windows opened meanwhile included) and the application's
// accelerators switched off, so no menu command runs. Ending it, however
// it ends, takes the controllers away and gives the accelerators back.
#pragma once

#include "settings/ShortcutKeys.h"
#include "shell/AcceleratorSuspension.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/window.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

class KeyMonitor {
public:
    // Returns whether it took the key (the window then never sees it).
    using Handler = std::function<bool(const RecordedKey& key)>;

    explicit KeyMonitor(Handler handler);
    ~KeyMonitor();

    KeyMonitor(const KeyMonitor&) = delete;
    KeyMonitor& operator=(const KeyMonitor&) = delete;

    // Stops handing keys on: every key then goes its usual way until the
    // monitor is gone.
    void disarm() { m_handler = nullptr; }

    // The windows it listens to now.
    size_t windowCount() const { return m_watched.size(); }

private:
    void watch(Gtk::Window& window);
    bool keyPressed(Gtk::EventControllerKey& controller, guint keyval, guint keycode, Gdk::ModifierType state);

    struct Watched {
        Gtk::Window* window;
        Glib::RefPtr<Gtk::EventControllerKey> controller;
        sigc::connection destroyed;
    };

    Handler m_handler;
    AcceleratorSuspension m_suspension;
    std::vector<std::unique_ptr<Watched>> m_watched;
    sigc::connection m_windowAdded;
};

}
