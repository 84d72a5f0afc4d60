// A group of choices heard as radio buttons or as tabs (the welcome's cards
// and swatches, a segmented switch) is one stop for Tab, as in every radio
// group: only the chosen one takes the keyboard from Tab (the first that can
// be chosen while none is), and the arrow keys move to the previous or the
// next choice and choose it, going round at either end.
#pragma once

#include <gtkmm/widget.h>

namespace vantrel {

// Makes the choices among the descendants of `group` one stop for Tab and
// gives them the arrow keys. A choice is a button presented as a radio
// button (chosen when checked) or as a tab (chosen when selected); one that
// is insensitive is passed over. Called once the choices are in the group.
void installChoiceGroup(Gtk::Widget& group);

// Gives the keyboard's stop to the chosen choice of `group` again, after a
// choice was made other than by a click or an arrow key (a click and an
// arrow key do this themselves).
void updateChoiceGroup(Gtk::Widget& group);

}
