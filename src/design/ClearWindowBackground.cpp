/*
 * Marks a window with a CSS class if its display is composited and has an alpha channel, and
 * otherwise leaves it untouched.
 */
#include "design/ClearWindowBackground.h"

#include <gdkmm/display.h>

namespace vantrel {

bool ClearWindowBackground::apply(Gtk::Window& window)
{
    auto display = window.get_display();
    if (!display || !gdk_display_is_composited(display->gobj()) || !gdk_display_is_rgba(display->gobj()))
        return false;
    window.add_css_class("vn-clear-window");
    return true;
}

}
