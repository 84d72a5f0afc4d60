// The application's active window. gtkmm's Gtk::Application::
// get_active_window() hands the window back with a reference of its own
// that nothing releases, which keeps every window it is asked of alive
// after it closes, with all its widgets; this reads it without one.
#pragma once

#include <gtkmm/application.h>
#include <gtkmm/window.h>

namespace vantrel {

inline Gtk::Window* activeWindowOf(Gtk::Application& application)
{
    GtkWindow* window = gtk_application_get_active_window(application.gobj());
    return window ? Glib::wrap(window) : nullptr;
}

}
