/*
 * Turns a primary press on an otherwise empty, expanding widget into a window move or a zoom. The
 * click count picks the action; a move is handed to the window's surface with the device, button
 * and time of the press.
 */
#include "sidebar/WindowDragArea.h"

#include <gdkmm/toplevel.h>
#include <gtkmm/native.h>
#include <gtkmm/window.h>

namespace vantrel {

WindowDragArea::WindowDragArea()
{
    add_css_class("vn-window-drag-area");
    set_hexpand(true);
    set_vexpand(true);
    m_click = Gtk::GestureClick::create();
    m_click->set_button(GDK_BUTTON_PRIMARY);
    m_click->signal_pressed().connect(sigc::mem_fun(*this, &WindowDragArea::pressed));
    add_controller(m_click);
}

void WindowDragArea::zoom()
{
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window)
        return;
    if (window->is_maximized())
        window->unmaximize();
    else
        window->maximize();
}

void WindowDragArea::pressed(int clickCount, double x, double y)
{
    if (actionFor(clickCount) == Action::zoom) {
        zoom();
        return;
    }
    // Without a native, a toplevel surface or a device there is nothing to move, and the press is
    // left unclaimed.
    auto* native = get_native();
    if (!native)
        return;
    auto toplevel = std::dynamic_pointer_cast<Gdk::Toplevel>(native->get_surface());
    auto device = m_click->get_current_event_device();
    if (!toplevel || !device)
        return;
    double nativeX = 0;
    double nativeY = 0;
    auto* nativeWidget = dynamic_cast<Gtk::Widget*>(native);
    if (!nativeWidget || !translate_coordinates(*nativeWidget, x, y, nativeX, nativeY))
        return;
    double offsetX = 0;
    double offsetY = 0;
    // begin_move wants surface coordinates: a press at x 10 in a strip 40 into the window, whose
    // content starts 12 into the surface, gives 62.
    native->get_surface_transform(offsetX, offsetY);
    toplevel->begin_move(device, static_cast<int>(m_click->get_current_button()), nativeX + offsetX, nativeY + offsetY,
        m_click->get_current_event_time());
    m_click->set_state(Gtk::EventSequenceState::CLAIMED);
}

}
