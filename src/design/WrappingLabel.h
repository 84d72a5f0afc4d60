// The wrapping text label the update screens and panes share.
#pragma once

#include <gtkmm/enums.h>

#include <string>

namespace Gtk {
class Label;
}

namespace vantrel {

// A new managed label of `text` in a face (see Typography.h) and size that
// wraps between words (inside a word too long for a line too): START lines
// its text up on the left, CENTER centres the label and each of its lines.
Gtk::Label* wrappingLabel(const std::string& text, const std::string& faceName, double size, Gtk::Align alignment);

// A secondary note (a new managed label) in the interface face: it wraps
// within whatever width its container gives it, and asks for none of its
// own.
Gtk::Label* secondaryNote(const std::string& text, double size);

}
