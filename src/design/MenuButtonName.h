// A menu button heard once by its name as the keyboard reaches it.
#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace vantrel {

// Names the menu button `menuButton` (a toolkit menu button, or a widget
// derived from one) `name` (already localised). Its toggle inside takes the
// keyboard and carries the name; the menu button around it is only its
// frame, silent. Called once its child and its tooltip are set.
void nameMenuButton(Gtk::Widget& menuButton, const std::string& name);

}
