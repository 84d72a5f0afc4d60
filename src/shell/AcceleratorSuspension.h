// Switches the application's keyboard accelerators off while it lives, so
// a key press reaches whoever is listening (the shortcut pane recording a
// new combination) instead of running a menu command. The accelerators
// come back, as they are by then, when the last suspension ends: the saved
// ones are put back and ended() lets the menu commands rebuild theirs.
#pragma once

#include <gtkmm/application.h>
#include <sigc++/signal.h>

#include <map>
#include <string>
#include <vector>

namespace vantrel {

class AcceleratorSuspension {
public:
    // Over the default application; nothing happens without one.
    AcceleratorSuspension();
    explicit AcceleratorSuspension(Glib::RefPtr<Gtk::Application> application);
    ~AcceleratorSuspension();

    AcceleratorSuspension(const AcceleratorSuspension&) = delete;
    AcceleratorSuspension& operator=(const AcceleratorSuspension&) = delete;

    // Whether any suspension is alive.
    static bool active();
    // Emitted when the last suspension ends, after the accelerators are back.
    static sigc::signal<void()>& ended();

private:
    Glib::RefPtr<Gtk::Application> m_application;
};

}
