// Every control carries an accessible name: its French label or tooltip,
// passed through the localisation lookup like the text on screen.
#pragma once

#include <gtkmm/widget.h>

#include <string>

namespace vantrel {

// Sets the accessible label of `widget` to `name` (already localised).
void setAccessibleName(Gtk::Widget& widget, const std::string& name);

// Sets the accessible description of `widget` to `description` (already
// localised), said after its name.
void setAccessibleDescription(Gtk::Widget& widget, const std::string& description);
// Removes the accessible description of `widget`.
void resetAccessibleDescription(Gtk::Widget& widget);
// The accessible description of `widget` as set above or by its tooltip;
// empty when it has none.
std::string accessibleDescription(Gtk::Widget& widget);

// Sets the tooltip of `widget` (already localised), which is also its
// accessible description. The toolkit asks the display where the pointer is
// each time a shown widget's tooltip changes, so that a tooltip on screen
// follows at once: a round trip to the display server per widget, tens of
// milliseconds for a list built in one turn. A widget not yet in a window has
// no tooltip on screen, and is spared the question.
void setTooltip(Gtk::Widget& widget, const Glib::ustring& text);

// Screen readers hear a widget without an accessible label by its widget
// name, which the toolkit fills with the class's type name ("GtkOverlay",
// "gtkmm__GtkWidget"). Once installed, a container, a picture or a
// scrollbar that shows without a name of its own gets an empty one: it is
// silent instead; an icon button without a label is heard by its tooltip.
// Other controls are heard by the label they are given. Idempotent.
void installAccessibleNames();

}
