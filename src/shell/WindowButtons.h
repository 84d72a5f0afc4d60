// The window's own buttons (close, minimise, maximise) for the frameless
// main windows: the browser's title strip and the screens shown instead of
// the browser. Their tooltips and accessible names are French whatever the
// system's language, unlike the toolkit's stock window controls.
#pragma once

#include <gtkmm/box.h>

namespace vantrel {

Gtk::Box* makeWindowButtons();

}
