// The transparent strip by which the frameless window is grabbed: a press
// and drag moves the window, a double click zooms it (maximises or restores),
// as on a title bar. Placed behind the views that stand where a title bar
// would be.
#pragma once

#include <gtkmm/gestureclick.h>
#include <gtkmm/widget.h>

namespace vantrel {

class WindowDragArea : public Gtk::Widget {
public:
    enum class Action { zoom, drag };

    WindowDragArea();

    // What a press with this click count does: exactly two zoom, any other
    // count moves the window.
    static Action actionFor(int clickCount) { return clickCount == 2 ? Action::zoom : Action::drag; }

    // Zooms the window holding the strip; nothing without one.
    void zoom();

private:
    void pressed(int clickCount, double x, double y);

    Glib::RefPtr<Gtk::GestureClick> m_click;
};

}
