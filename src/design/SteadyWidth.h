// Controls whose text changes while the person looks at them keep one
// width: a button whose label changes, a drop-down whose choice or list
// changes. Each stays as wide as it would be showing the widest of its
// texts, so it never moves its neighbours nor slides out from under the
// pointer.
#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>

#include <vector>

namespace vantrel {

// Keeps `button` (made with a text label) as wide as with the widest of
// `labels`, whichever of them it shows.
void keepWidestLabelWidth(Gtk::Button& button, std::vector<Glib::ustring> labels);

// Keeps `menu` (listing strings) as wide as with its widest option chosen,
// whichever option it shows; a new, narrower list leaves it as wide as it
// was while it stays on screen.
void keepWidestChoiceWidth(Gtk::DropDown& menu);

// The label a drop-down's button shows its choice in, if any.
Gtk::Label* shownChoiceLabel(Gtk::DropDown& menu);

}
