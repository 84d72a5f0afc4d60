#include "sidebar/SidebarFooter.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/ChromeIconButton.h"
#include "design/ShortcutLabels.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "profiles/ProfileMenu.h"
#include "sidebar/WorkspaceStrip.h"
#include "storage/SettingsStore.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popovermenu.h>

#include <algorithm>

namespace vantrel {

SidebarFooter::SidebarFooter(BrowserStore& store, SettingsStore& settings, std::function<void()> openSettings)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2)
    , m_store(store)
    , m_settings(settings)
    , m_openSettings(std::move(openSettings))
{
    add_css_class("vn-sidebar-footer");
    set_margin_start(8);
    set_margin_end(8);
    set_valign(Gtk::Align::CENTER);

    m_tools = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    append(*m_tools);
    m_strip = Gtk::make_managed<WorkspaceStrip>(store);
    m_strip->set_hexpand(true);
    append(*m_strip);
    m_profileSlot = Gtk::make_managed<Gtk::Box>();
    m_profileSlot->append(*Gtk::make_managed<ProfileMenu>());
    append(*m_profileSlot);
    m_mascotSlot = Gtk::make_managed<Gtk::Box>();
    if (mascotFactory) {
        if (auto* mascot = mascotFactory())
            m_mascotSlot->append(*mascot);
    }
    append(*m_mascotSlot);
    m_exitSlot = Gtk::make_managed<Gtk::Box>();
    append(*m_exitSlot);

    installActions();
    auto* more = Gtk::make_managed<Gtk::MenuButton>();
    more->set_child(*Gtk::make_managed<SymbolImage>("ellipsis.circle", 14, FontWeight::medium));
    more->set_has_frame(false);
    more->set_always_show_arrow(false);
    more->add_css_class("vn-footer-more");
    more->set_size_request(28, 26);
    more->set_tooltip_text(L("Plus"));
    setAccessibleName(*more, L("Plus"));
    // The menu lists what is unpinned at the moment it opens.
    more->set_create_popup_func([this, more] {
        auto pinned = pinnedFooterItems(m_settings.footerPins.get());
        for (size_t index = 0; index < allFooterItems.size(); ++index) {
            bool on = std::find(pinned.begin(), pinned.end(), allFooterItems[index]) != pinned.end();
            m_pinActions[index]->change_state(Glib::Variant<bool>::create(on));
        }
        auto menu = Gio::Menu::create();
        auto tools = Gio::Menu::create();
        for (auto item : unpinnedFooterItems(m_settings.footerPins.get()))
            tools->append(footerItemTitle(item), "footer.perform::" + std::string(rawValue(item)));
        menu->append_section(L("Outils"), tools);
        auto pins = Gio::Menu::create();
        auto toggles = Gio::Menu::create();
        for (auto item : allFooterItems)
            toggles->append(footerItemTitle(item), "footer.pin-" + std::string(rawValue(item)));
        pins->append_section(toggles);
        auto reset = Gio::Menu::create();
        reset->append(L("Revenir aux boutons d'origine"), "footer.reset");
        pins->append_section(reset);
        auto pinSection = Gio::Menu::create();
        pinSection->append_submenu(L("Épingler dans la barre"), pins);
        menu->append_section(pinSection);
        auto last = Gio::Menu::create();
        last->append(L("Réglages…"), "footer.settings");
        menu->append_section(last);
        more->set_menu_model(menu);
    });
    m_more = more;
    append(*more);

    m_unpinMenu.attach(*this);

    m_connections += settings.footerPins.changed().connect([this] { m_update.schedule(); });
    m_connections += settings.showSpaceStrip.changed().connect([this] { m_update.schedule(); });
    m_connections += store.privateMode.changed().connect([this] { m_update.schedule(); });
    m_connections += store.library.changed().connect([this] { m_update.schedule(); });
    m_connections += store.showDropzone.changed().connect([this] { m_update.schedule(); });
    m_connections += store.secondaryID.changed().connect([this] { m_update.schedule(); });
    rebuild();
}

SidebarFooter::~SidebarFooter()
{
    m_connections.clear();
    m_unpinMenu.detach();
}

void SidebarFooter::showUnpinMenu(Gtk::Widget& button, FooterItem item)
{
    auto menu = Gio::Menu::create();
    menu->append(L("Désépingler"), "footer.unpin::" + std::string(rawValue(item)));
    m_unpinMenu->set_menu_model(menu);
    graphene_rect_t bounds;
    if (gtk_widget_compute_bounds(button.gobj(), GTK_WIDGET(gobj()), &bounds)) {
        Gdk::Rectangle rectangle(static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
            static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height));
        m_unpinMenu->set_pointing_to(rectangle);
    }
    m_unpinMenu->popup();
}

void SidebarFooter::installActions()
{
    auto group = Gio::SimpleActionGroup::create();
    group->add_action_with_parameter("perform", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& value) {
        auto raw = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        if (auto item = footerItemFromRaw(raw.raw()))
            performFooterItem(*item, m_store, m_openSettings);
    });
    for (auto item : allFooterItems) {
        auto action = Gio::SimpleAction::create_bool("pin-" + std::string(rawValue(item)), false);
        action->signal_activate().connect([this, item](const Glib::VariantBase&) {
            auto pinned = pinnedFooterItems(m_settings.footerPins.get());
            if (std::find(pinned.begin(), pinned.end(), item) != pinned.end())
                unpin(item);
            else
                pin(item);
        });
        group->add_action(action);
        m_pinActions.push_back(action);
    }
    group->add_action_with_parameter("unpin", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& value) {
        auto raw = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        if (auto item = footerItemFromRaw(raw.raw()))
            unpin(*item);
    });
    group->add_action("reset", [this] { resetPins(); });
    group->add_action("settings", [this] {
        if (m_openSettings)
            m_openSettings();
    });
    insert_action_group("footer", group);
}

void SidebarFooter::pin(FooterItem item)
{
    auto pins = pinsAfterPinning(m_settings.footerPins.get(), item);
    if (pins != m_settings.footerPins.get())
        m_settings.footerPins.set(pins);
}

void SidebarFooter::unpin(FooterItem item)
{
    m_settings.footerPins.set(pinsAfterUnpinning(m_settings.footerPins.get(), item));
}

void SidebarFooter::resetPins()
{
    m_settings.footerPins.set(defaultFooterPins());
}

void SidebarFooter::rebuild()
{
    while (auto* child = m_tools->get_first_child())
        m_tools->remove(*child);
    m_toolButtons.clear();
    auto pinned = pinnedFooterItems(m_settings.footerPins.get());
    bool privateMode = m_store.privateMode.get();
    for (auto item : pinned) {
        auto icon = item == FooterItem::privateMode && privateMode ? std::string("theatermasks.fill") : footerItemIcon(item);
        auto* button = Gtk::make_managed<ChromeIconButton>(icon, footerItemTitle(item), footerItemIsActive(item, m_store), 13,
            [this, item] { performFooterItem(item, m_store, m_openSettings); });
        button->set_name(std::string(rawValue(item)));
        auto secondary = Gtk::GestureClick::create();
        secondary->set_button(3);
        secondary->signal_pressed().connect([this, button, item](int, double, double) { showUnpinMenu(*button, item); });
        button->add_controller(secondary);
        m_tools->append(*button);
        m_toolButtons.push_back(button);
    }

    m_strip->set_visible(m_settings.showSpaceStrip.get());

    while (auto* child = m_exitSlot->get_first_child())
        m_exitSlot->remove(*child);
    m_exitPrivate = nullptr;
    bool privatePinned = std::find(pinned.begin(), pinned.end(), FooterItem::privateMode) != pinned.end();
    if (privateMode && !privatePinned) {
        m_exitPrivate = Gtk::make_managed<ChromeIconButton>("theatermasks.fill", ShortcutLabels::titled(L("Quitter la navigation privée"), "private"), true, 13, [this] {
            if (m_store.privateMode.get())
                m_store.exitPrivateMode(BrowserStore::Animated::yes);
            else
                m_store.enterPrivateMode();
        });
        m_exitSlot->append(*m_exitPrivate);
    }
}

}
