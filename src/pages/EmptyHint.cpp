/*
 * Lays out a symbol and a translated text side by side; the label takes the remaining width, and
 * the box owns both as managed children.
 */
#include "pages/EmptyHint.h"

#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"

namespace vantrel {

EmptyHint::EmptyHint(const std::string& icon, const std::string& text)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10)
{
    add_css_class("vn-empty-hint");
    add_css_class("vn-secondary");
    set_hexpand(true);
    set_halign(Gtk::Align::FILL);
    set_margin(16);
    auto* symbol = Gtk::make_managed<SymbolImage>(icon, 20);
    symbol->set_valign(Gtk::Align::CENTER);
    append(*symbol);
    m_label = Gtk::make_managed<Gtk::Label>(L(text));
    m_label->set_xalign(0);
    // Text too long for the width continues on further lines.
    m_label->set_wrap(true);
    m_label->set_hexpand(true);
    applyFont(*m_label, uiFontName(FontWeight::regular), 12);
    append(*m_label);
}

}
