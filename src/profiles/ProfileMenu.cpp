/*
 * Builds a menu button whose face is fixed at construction, while the content of its popover is
 * replaced from the directory each time the popover is shown. An item closes the popover first and
 * then acts: it switches profile, opens the new-profile sheet, or goes to the profile settings.
 * The button keeps a plain pointer to the one sheet it may have open; the sheet's closed callback
 * sets it back to null, and the destructor uses it to close a sheet still shown.
 */
#include "profiles/ProfileMenu.h"

#include "design/Accessibility.h"
#include "design/Fonts.h"
#include "design/SymbolImage.h"
#include "design/Typography.h"
#include "platform/Localize.h"
#include "platform/SettingsLink.h"
#include "profiles/ProfileAvatar.h"
#include "profiles/ProfileDirectory.h"
#include "profiles/ProfileRules.h"
#include "profiles/ProfileSheet.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

namespace vantrel {

namespace {

// The button is managed, so the box it is appended to takes it over. Its child is a box with an
// icon and a label, so the title is also set as the accessible name.
Gtk::Button* menuItem(const std::string& icon, const std::string& title)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("flat");
    button->add_css_class("vn-profile-menu-item");
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* symbol = Gtk::make_managed<SymbolImage>(icon, 13, FontWeight::regular);
    symbol->set_valign(Gtk::Align::CENTER);
    row->append(*symbol);
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0);
    label->set_hexpand(true);
    applyFont(*label, uiFontName(FontWeight::regular), 13);
    row->append(*label);
    button->set_child(*row);
    setAccessibleName(*button, title);
    return button;
}

}

ProfileMenu::ProfileMenu()
    : ProfileMenu(ProfileDirectory::shared())
{
}

ProfileMenu::ProfileMenu(ProfileDirectory& directory, std::function<void()> manage)
    : m_directory(directory)
    , m_manage(std::move(manage))
{
    add_css_class("vn-profile-menu");
    set_has_frame(false);
    set_always_show_arrow(false);
    set_valign(Gtk::Align::CENTER);
    set_size_request(28, 26);
    // The face is the profile this run opened, with the values it had then.
    const ZelthProfile& current = m_directory.current();
    auto* avatar = Gtk::make_managed<ProfileAvatar>(current, 20);
    avatar->set_halign(Gtk::Align::CENTER);
    avatar->set_valign(Gtk::Align::CENTER);
    set_child(*avatar);
    std::string tooltip = formatL("Profil : %@", { current.name });
    setTooltip(*this, tooltip);
    setAccessibleName(*this, tooltip);

    m_popover = Gtk::make_managed<Gtk::Popover>();
    m_popover->add_css_class("vn-profile-menu-popover");
    m_popover->set_has_arrow(false);
    set_popover(*m_popover);
    // Rebuilding on show brings in profiles created, renamed or removed since the last opening.
    // The direct call after it fills the menu once, so items() already has its entries before the
    // first opening.
    m_popover->signal_show().connect(sigc::mem_fun(*this, &ProfileMenu::rebuildItems));
    rebuildItems();
}

ProfileMenu::~ProfileMenu()
{
    // The sheet's closed callback writes to m_sheet through this object, so an open sheet has to
    // be closed before the menu is gone.
    if (m_sheet)
        m_sheet->close();
}

void ProfileMenu::rebuildItems()
{
    // The old pointers are dropped first: the set_child at the end replaces the old column, and
    // its buttons go with it.
    m_items.clear();
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    column->set_margin(4);
    auto* heading = Gtk::make_managed<Gtk::Label>(L("Profils"));
    heading->add_css_class("vn-secondary");
    heading->set_xalign(0);
    heading->set_margin_start(10);
    heading->set_margin_top(4);
    heading->set_margin_bottom(2);
    applyFont(*heading, uiFontName(FontWeight::semibold), 11);
    column->append(*heading);

    Uuid currentID = m_directory.current().id;
    for (const auto& profile : m_directory.all()) {
        auto* item = menuItem(ProfileRules::menuIcon(profile), ProfileRules::menuTitle(profile, currentID));
        // Copied for the click handler, which outlives `profile`: the list returned by all() lasts
        // only as long as this loop.
        Uuid id = profile.id;
        item->signal_clicked().connect([this, id] {
            m_popover->popdown();
            m_directory.switchTo(id);
        });
        column->append(*item);
        m_items.push_back(item);
    }
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->set_margin_top(4);
    divider->set_margin_bottom(4);
    column->append(*divider);

    auto* create = menuItem("person.crop.circle.badge.plus", L("Nouveau profil…"));
    create->signal_clicked().connect([this] {
        m_popover->popdown();
        showNew();
    });
    column->append(*create);
    m_items.push_back(create);

    auto* manage = menuItem("person.2.badge.gearshape", L("Gérer les profils…"));
    manage->signal_clicked().connect([this] {
        m_popover->popdown();
        // The callback is tested at the click, not when the item is built; an empty std::function
        // would throw if it were called.
        if (m_manage)
            m_manage();
        else
            openSettingsLink("general");
    });
    column->append(*manage);
    m_items.push_back(manage);
    m_popover->set_child(*column);
}

void ProfileMenu::showNew()
{
    // At most one sheet per menu: a second request brings the open one to the front.
    if (m_sheet) {
        m_sheet->present();
        return;
    }
    // Closing the sheet does nothing more: the list is read afresh the next
    // time the menu opens.
    m_sheet = ProfileSheet::present(*this, m_directory, std::nullopt, [this] { m_sheet = nullptr; });
}

}
