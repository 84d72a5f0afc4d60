/*
 * Builds managed, wrapping GTK labels, where the secondary note is a wrapping label with a style
 * class and sizing of its own added.
 */
#include "design/WrappingLabel.h"

#include "design/Fonts.h"
#include "design/Typography.h"

#include <gtkmm/label.h>

namespace vantrel {

Gtk::Label* wrappingLabel(const std::string& text, const std::string& faceName, double size, Gtk::Align alignment)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*label, faceName, size);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    if (alignment == Gtk::Align::CENTER) {
        // Justification only lines the rows up with each other; the label itself needs halign to
        // be centred.
        label->set_justify(Gtk::Justification::CENTER);
        label->set_halign(Gtk::Align::CENTER);
    } else {
        label->set_xalign(0);
    }
    return label;
}

Gtk::Label* secondaryNote(const std::string& text, double size)
{
    auto* label = wrappingLabel(text, uiFontName(FontWeight::regular), size, Gtk::Align::START);
    label->add_css_class("vn-secondary");
    // Caps the natural width at about one character, so long text does not widen the container.
    label->set_max_width_chars(1);
    label->set_hexpand(true);
    return label;
}

}
