// Every control carries an accessible name: its French label or tooltip,
// passed through the localisation lookup like the text on screen.
#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace vantrel {

// Sets the accessible label of `widget` to `name` (already localised).
void setAccessibleName(Gtk::Widget& widget, const std::string& name);

}
