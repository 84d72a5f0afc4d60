/*
 * Keeps a scheme as one of two CSS classes and finds it by walking up from a widget to the first
 * one that carries either.
 */
#include "design/ColorScheme.h"

#include <gtkmm/settings.h>

namespace vantrel {

namespace {

constexpr const char* darkClass = "vn-dark";
constexpr const char* lightClass = "vn-light";

}

void setColorScheme(Gtk::Widget& widget, ColorScheme scheme)
{
    // The other class must go: colorScheme() tests dark first, so a widget with both would read as
    // dark.
    widget.remove_css_class(scheme == ColorScheme::dark ? lightClass : darkClass);
    widget.add_css_class(scheme == ColorScheme::dark ? darkClass : lightClass);
}

ColorScheme colorScheme(const Gtk::Widget& widget)
{
    for (const Gtk::Widget* current = &widget; current; current = current->get_parent()) {
        if (current->has_css_class(darkClass))
            return ColorScheme::dark;
        if (current->has_css_class(lightClass))
            return ColorScheme::light;
    }
    // Without a default display there are no settings, and the scheme is light.
    auto settings = Gtk::Settings::get_default();
    return settings && settings->property_gtk_application_prefer_dark_theme().get_value() ? ColorScheme::dark : ColorScheme::light;
}

}
