// Makes a window's own background transparent so that the program's glass
// background shows through. Only a compositing display can show through a
// window; elsewhere the window keeps the background the toolkit draws.
#pragma once

#include <gtkmm/window.h>

namespace vantrel {

struct ClearWindowBackground {
    // Returns whether the background was cleared.
    static bool apply(Gtk::Window& window);
};

}
