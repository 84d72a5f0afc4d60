// The dark or light look of a window. GTK 4.8 has neither CSS variables nor a
// colour-scheme media query, so the scheme is one CSS class ("vn-dark" or
// "vn-light") on the window (or on any container that forces its own), set by
// one source; the stylesheet keys every scheme-dependent rule on it.
#pragma once

#include <gtkmm/widget.h>

namespace vantrel {

enum class ColorScheme { light, dark };

// Puts the scheme's class on `widget`, removing the other.
void setColorScheme(Gtk::Widget& widget, ColorScheme scheme);

// The scheme in force for `widget`: the class of its nearest marked ancestor
// (itself included); without one, the toolkit's dark preference.
ColorScheme colorScheme(const Gtk::Widget& widget);

inline bool isDark(ColorScheme scheme)
{
    return scheme == ColorScheme::dark;
}

}
