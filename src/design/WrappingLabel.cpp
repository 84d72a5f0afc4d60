#include "design/WrappingLabel.h"

#include "design/Fonts.h"

#include <gtkmm/label.h>

namespace vantrel {

Gtk::Label* wrappingLabel(const std::string& text, const std::string& faceName, double size, Gtk::Align alignment)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    applyFont(*label, faceName, size);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    if (alignment == Gtk::Align::CENTER) {
        label->set_justify(Gtk::Justification::CENTER);
        label->set_halign(Gtk::Align::CENTER);
    } else {
        label->set_xalign(0);
    }
    return label;
}

}
