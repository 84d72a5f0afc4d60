#include "settings/SettingsCard.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/Typography.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"

#include <gtkmm/label.h>

namespace vantrel {

SettingsCard::SettingsCard(const std::string& title, std::optional<std::string> icon)
    : Gtk::Box(Gtk::Orientation::VERTICAL, lineSpacing)
{
    add_css_class("vn-settings-card");
    set_hexpand(true);
    set_halign(Gtk::Align::FILL);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    header->add_css_class("vn-settings-card-header");
    header->add_css_class("vn-secondary");
    if (icon) {
        auto* symbol = Gtk::make_managed<SymbolImage>(*icon, 11, FontWeight::semibold);
        symbol->set_valign(Gtk::Align::CENTER);
        header->append(*symbol);
    }
    m_title = Gtk::make_managed<Gtk::Label>(headingText(title));
    m_title->add_css_class("vn-settings-card-title");
    m_title->set_xalign(0);
    m_title->set_wrap(true);
    // The heading takes the card's width, so that a title of several words
    // wraps only when the card is too narrow for it.
    m_title->set_hexpand(true);
    applyFont(*m_title, uiFontName(FontWeight::semibold), 12);
    header->append(*m_title);
    append(*header);
    // Screen readers read the heading as the group's name, in its own case.
    setAccessibleName(*this, L(title));
}

SettingsCard& SettingsCard::add(Gtk::Widget& line)
{
    append(line);
    return *this;
}

std::string SettingsCard::headingText(const std::string& title)
{
    return Glib::ustring(L(title)).uppercase();
}

}
