// Items of an open popover menu, for tests that click through menus.
#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace vantrel::test {

// A menu item of an open popover menu, shown on its current page, or none.
Gtk::Widget* menuItem(Gtk::Widget& menu, const std::string& label);
// The item once it has stayed at the same place in the menu for a few
// frames' time (a sliding submenu page takes clicks elsewhere), or none yet.
Gtk::Widget* restingItem(Gtk::Widget& menu, const std::string& label);

}
