// Tells views when the program becomes the active application again: one of
// its windows takes the focus after none of them had it (the person comes
// back from another program). Views that show something the system owns
// (whether Vantrel is the default browser) ask again then; nothing polls.
// Main thread only.
#pragma once

#include <gtkmm/application.h>
#include <sigc++/signal.h>

#include <set>

namespace vantrel {

class ApplicationReturn {
public:
    static ApplicationReturn& shared();

    // Watches every window of `application`, present and future. Watching
    // the same application again does nothing.
    void watch(const Glib::RefPtr<Gtk::Application>& application);
    // Watches one window (a window outside any application, in tests).
    void watch(Gtk::Window& window);

    // Emitted once each time the program goes from no active window to one.
    sigc::signal<void()>& becameActive() { return m_becameActive; }

    // Whether one of the watched windows has the focus.
    bool isActive() const { return m_active; }

    // Tells the views now, as a return to the program does.
    void notifyBecameActive() { m_becameActive.emit(); }

private:
    void windowActivityChanged();
    void settle();

    std::set<Gtk::Window*> m_windows;
    std::set<GApplication*> m_applications;
    bool m_active { false };
    bool m_settlePending { false };
    sigc::signal<void()> m_becameActive;
};

}
