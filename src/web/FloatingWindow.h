// Keeps a window above the others and on every workspace, and places it in
// a corner of its screen. GTK 4 has no call for either: on X11 this asks the
// window manager through the EWMH window states and moves the window
// itself; on Wayland the compositor decides, and the window stays an
// ordinary one.
#pragma once

#include <gtkmm/window.h>

namespace vantrel {

namespace FloatingWindow {

// Asks, once the window is on screen, for _NET_WM_STATE_ABOVE and
// _NET_WM_STATE_STICKY (and every desktop). Answers whether the window is an
// X11 one, where the request can be made.
bool keepAboveOnEveryWorkspace(Gtk::Window& window);

// Moves the mapped window so that its bottom-right corner stands
// `rightMargin` from the right edge and `bottomMargin` above the bottom
// edge of the work area of its monitor. X11 only; answers whether it moved.
bool placeAtBottomRight(Gtk::Window& window, int width, int height, int rightMargin, int bottomMargin);

}

}
