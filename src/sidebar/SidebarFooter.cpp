/*
 * Lays out the row at the bottom of the sidebar: pinned tools, workspace strip, profile menu,
 * agents' mascot, a button to leave private mode and the "more" menu. Menu entries do not call
 * methods directly but name actions in the "footer" group that installActions sets up. Pinning and
 * unpinning only write the footerPins setting; its change signal schedules rebuild, which makes
 * the tool buttons anew from the stored list. The mascot and the profile menu have update methods
 * of their own, so their changes do not recreate the tools.
 */
#include "sidebar/SidebarFooter.h"

#include "agents/AgentEngine.h"
#include "agents/views/AgentMascotView.h"
#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/ChromeIconButton.h"
#include "design/PressableStyle.h"
#include "design/ShortcutLabels.h"
#include "design/SymbolImage.h"
#include "design/ZidoreView.h"
#include "platform/Localize.h"
#include "profiles/ProfileDirectory.h"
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

// Uses the process-wide engine and profile directory; the other constructor takes them from the
// caller.
SidebarFooter::SidebarFooter(BrowserStore& store, SettingsStore& settings, std::function<void()> openSettings)
    : SidebarFooter(store, settings, AgentEngine::shared(), ProfileDirectory::shared(), std::move(openSettings))
{
}

// Everything passed by reference is kept as a reference and must outlive the footer.
SidebarFooter::SidebarFooter(BrowserStore& store, SettingsStore& settings, AgentEngine& engine, ProfileDirectory& profiles,
    std::function<void()> openSettings)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2)
    , m_store(store)
    , m_settings(settings)
    , m_openSettings(std::move(openSettings))
    , m_engine(engine)
    , m_profiles(profiles)
{
    add_css_class("vn-sidebar-footer");
    set_margin_start(8);
    set_margin_end(8);
    set_valign(Gtk::Align::CENTER);

    // The tools, the profile menu, the mascot and the exit button each sit in a box of their own,
    // so that their contents can change while their place in the row stays fixed.
    m_tools = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    append(*m_tools);
    m_strip = Gtk::make_managed<WorkspaceStrip>(store);
    // Only the strip asks for the spare width, which pushes what follows it to the end of the row.
    m_strip->set_hexpand(true);
    append(*m_strip);
    m_profileSlot = Gtk::make_managed<Gtk::Box>();
    m_profileMenu = Gtk::make_managed<ProfileMenu>(profiles);
    m_profileSlot->append(*m_profileMenu);
    append(*m_profileSlot);

    // The agents' button: the active agent doing what the engine does.
    m_mascotSlot = Gtk::make_managed<Gtk::Box>();
    // Starts with the engine's current agent and activity; the handlers connected further down
    // keep both up to date.
    m_mascot = Gtk::make_managed<AgentMascotView>(engine.activeAgent.get(), engine.activity.get(), 20);
    m_mascot->set_halign(Gtk::Align::CENTER);
    m_mascot->set_valign(Gtk::Align::CENTER);
    m_mascotButton = Gtk::make_managed<Gtk::Button>();
    m_mascotButton->add_css_class("vn-sidebar-plain");
    m_mascotButton->add_css_class("vn-footer-mascot");
    m_mascotButton->set_child(*m_mascot);
    m_mascotButton->set_size_request(28, 26);
    m_mascotButton->set_valign(Gtk::Align::CENTER);
    setAccessibleName(*m_mascotButton, L("Narvés"));
    PressableStyle::apply(*m_mascotButton);
    m_mascotButton->signal_clicked().connect([this] {
        // The agents may have been turned off since the button showed.
        if (m_settings.aiEnabled.get())
            m_store.perform(Animation::spring(0.45, 0.82), [this] { m_store.toggleAgents(); });
        else
            m_store.notifyAgentsDisabled();
    });
    m_mascotSlot->append(*m_mascotButton);
    // The sleeping mascot while the agents are off: not a button.
    m_sleepingZidore = Gtk::make_managed<ZidoreView>(17, ZidoreLook { 0, 0.6 }, false, ZidoreMood::sleeping, settings);
    m_sleepingZidore->set_halign(Gtk::Align::CENTER);
    m_sleepingZidore->set_valign(Gtk::Align::CENTER);
    auto* sleepingFrame = Gtk::make_managed<Gtk::Box>();
    sleepingFrame->set_size_request(28, 26);
    sleepingFrame->append(*m_sleepingZidore);
    // The snowflake is centred in its frame; the frame keeps its 28 points
    // and hands no stretch on to the row, whose spare room is the strip's.
    m_sleepingZidore->set_hexpand(true);
    sleepingFrame->set_hexpand(false);
    setTooltip(*sleepingFrame, L("Les Narvés se reposent"));
    setAccessibleName(*sleepingFrame, L("Les Narvés se reposent"));
    m_sleeping = Gtk::make_managed<Gtk::Revealer>();
    m_sleeping->set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    m_sleeping->set_transition_duration(200);
    m_sleeping->set_child(*sleepingFrame);
    m_sleeping->set_valign(Gtk::Align::CENTER);
    // Once faded out it takes no room in the row.
    m_sleeping->property_child_revealed().signal_changed().connect([this] {
        // The signal also fires when a fade in completes, and the fade may have been turned round
        // halfway. Both values must be false before the widget is hidden, or a mascot that should
        // show would vanish.
        if (!m_sleeping->get_reveal_child() && !m_sleeping->get_child_revealed())
            m_sleeping->set_visible(false);
    });
    m_mascotSlot->append(*m_sleeping);
    append(*m_mascotSlot);
    m_exitSlot = Gtk::make_managed<Gtk::Box>();
    append(*m_exitSlot);

    // Has to run before the menu can open, because the popup function below indexes m_pinActions
    // by position in allFooterItems.
    installActions();
    auto* more = Gtk::make_managed<Gtk::MenuButton>();
    more->set_child(*Gtk::make_managed<SymbolImage>("ellipsis.circle", 14, FontWeight::medium));
    more->set_has_frame(false);
    more->set_always_show_arrow(false);
    more->add_css_class("vn-footer-more");
    more->set_size_request(28, 26);
    setTooltip(*more, L("Plus"));
    setAccessibleName(*more, L("Plus"));
    // The menu lists what is unpinned at the moment it opens.
    more->set_create_popup_func([this, more] {
        auto pinned = pinnedFooterItems(m_settings.footerPins.get());
        for (size_t index = 0; index < allFooterItems.size(); ++index) {
            bool on = std::find(pinned.begin(), pinned.end(), allFooterItems[index]) != pinned.end();
            // Changing the state only sets the check mark; it does not activate the action, so no
            // pin is altered by opening the menu.
            m_pinActions[index]->change_state(Glib::Variant<bool>::create(on));
        }
        auto menu = Gio::Menu::create();
        auto tools = Gio::Menu::create();
        // The text after the double colon is passed to the action as its string parameter, so a
        // single "perform" action serves all the tools.
        for (auto item : unpinnedFooterItems(m_settings.footerPins.get()))
            tools->append(footerItemTitle(item), "footer.perform::" + std::string(rawValue(item)));
        menu->append_section(L("Outils"), tools);
        auto pins = Gio::Menu::create();
        auto toggles = Gio::Menu::create();
        // Each item has its own boolean action here, since a check mark needs a state per item.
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

    // These six values decide what rebuild draws: which tools are there, how they look, and
    // whether the strip and the exit button show.
    m_connections += settings.footerPins.changed().connect([this] { m_update.schedule(); });
    m_connections += settings.showSpaceStrip.changed().connect([this] { m_update.schedule(); });
    m_connections += store.privateMode.changed().connect([this] { m_update.schedule(); });
    m_connections += store.library.changed().connect([this] { m_update.schedule(); });
    m_connections += store.showDropzone.changed().connect([this] { m_update.schedule(); });
    m_connections += store.secondaryID.changed().connect([this] { m_update.schedule(); });
    for (auto* flag : { &settings.aiEnabled, &settings.showMascot, &settings.hideZidoreWhenOff })
        m_connections += flag->changed().connect([this] { updateMascot(); });
    m_connections += engine.activeAgent.changed().connect([this] { m_mascot->setKind(m_engine.activeAgent.get()); });
    m_connections += engine.activity.changed().connect([this] { m_mascot->setActivity(m_engine.activity.get()); });
    // The mascot's tooltip contains its shortcut, so it is written again when the shortcuts
    // change.
    m_connections += ShortcutLabels::changed().connect([this] { updateMascot(); });
    m_connections += profiles.listChanged().connect([this] { updateProfileMenu(); });
    // The signals report only later changes, so the first state is drawn by direct calls.
    rebuild();
    updateMascot();
    updateProfileMenu();
}

void SidebarFooter::updateMascot()
{
    bool aiEnabled = m_settings.aiEnabled.get();
    bool showMascot = m_settings.showMascot.get();
    m_mascotButton->set_visible(aiEnabled && showMascot);
    setTooltip(*m_mascotButton, ShortcutLabels::titled(L("Narvés"), "agents"));
    // The button and the sleeper never show together, since one needs the agents on and the other
    // needs them off. With agents off, showMascot on and hideZidoreWhenOff off the sleeper shows;
    // with showMascot off neither does.
    bool sleeping = !aiEnabled && !m_settings.hideZidoreWhenOff.get() && showMascot;
    // Made visible before it is revealed, because a hidden revealer has no fade to show. On the
    // way out it stays visible until the handler in the constructor sees the fade finished.
    if (sleeping)
        m_sleeping->set_visible(true);
    m_sleeping->set_reveal_child(sleeping);
    // Off screen, or not yet faded in, there is no fade out to wait for.
    if (!sleeping && (!m_sleeping->get_mapped() || !m_sleeping->get_child_revealed()))
        m_sleeping->set_visible(false);
}

void SidebarFooter::updateProfileMenu()
{
    // One profile has nothing to switch to.
    m_profileSlot->set_visible(m_profiles.all().size() >= 2);
}

SidebarFooter::~SidebarFooter()
{
    // The handlers capture this, so they go first; then the menu is detached while the footer it
    // was attached to still exists.
    m_connections.clear();
    m_unpinMenu.detach();
}

// One popover serves all the tool buttons: its model is replaced for the clicked item and it is
// then pointed at that button.
void SidebarFooter::showUnpinMenu(Gtk::Widget& button, FooterItem item)
{
    auto menu = Gio::Menu::create();
    menu->append(L("Désépingler"), "footer.unpin::" + std::string(rawValue(item)));
    m_unpinMenu->set_menu_model(menu);
    graphene_rect_t bounds;
    // The popover hangs on the footer, so the button's bounds are needed in the footer's
    // coordinates. If they can't be computed, the menu opens without a new target rectangle.
    if (gtk_widget_compute_bounds(button.gobj(), GTK_WIDGET(gobj()), &bounds)) {
        Gdk::Rectangle rectangle(static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
            static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height));
        m_unpinMenu->set_pointing_to(rectangle);
    }
    m_unpinMenu->popup();
}

// Registers the actions behind both menus. A raw item name that matches no known item is ignored.
void SidebarFooter::installActions()
{
    auto group = Gio::SimpleActionGroup::create();
    group->add_action_with_parameter("perform", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& value) {
        // The cast throws on another type, but the action is declared with a string parameter, so
        // that is what arrives.
        auto raw = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        if (auto item = footerItemFromRaw(raw.raw()))
            performFooterItem(*item, m_store, m_openSettings);
    });
    for (auto item : allFooterItems) {
        // The state starts as false whatever is pinned; opening the menu sets the real one.
        auto action = Gio::SimpleAction::create_bool("pin-" + std::string(rawValue(item)), false);
        // With a handler connected, GIO no longer flips the boolean by itself. The handler decides
        // from the stored pins, not from the check mark, and the mark is set again at the next
        // opening.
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
    // The name given here is the prefix in "footer.perform" and the other action names used by the
    // menus.
    insert_action_group("footer", group);
}

void SidebarFooter::pin(FooterItem item)
{
    auto pins = pinsAfterPinning(m_settings.footerPins.get(), item);
    // A list that pinning leaves as it was is not stored again.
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

// Remakes the tool buttons and the exit button from the current settings and store. It may run at
// any time, as it first removes what the previous run added.
void SidebarFooter::rebuild()
{
    while (auto* child = m_tools->get_first_child())
        m_tools->remove(*child);
    // These are plain pointers to the buttons just removed, so they must be dropped with them.
    m_toolButtons.clear();
    auto pinned = pinnedFooterItems(m_settings.footerPins.get());
    bool privateMode = m_store.privateMode.get();
    for (auto item : pinned) {
        // The private mode tool takes the filled icon while the mode is on; the other items use
        // their usual one.
        auto icon = item == FooterItem::privateMode && privateMode ? std::string("theatermasks.fill") : footerItemIcon(item);
        auto* button = Gtk::make_managed<ChromeIconButton>(icon, footerItemTitle(item), footerItemIsActive(item, m_store), 13,
            [this, item] { performFooterItem(item, m_store, m_openSettings); });
        button->set_name(std::string(rawValue(item)));
        auto secondary = Gtk::GestureClick::create();
        secondary->set_button(3);
        // The gesture belongs to the button, so the captured pointer is valid whenever the handler
        // runs. Button 3 is the secondary mouse button.
        secondary->signal_pressed().connect([this, button, item](int, double, double) { showUnpinMenu(*button, item); });
        button->add_controller(secondary);
        m_tools->append(*button);
        m_toolButtons.push_back(button);
    }

    m_strip->set_visible(m_settings.showSpaceStrip.get());

    while (auto* child = m_exitSlot->get_first_child())
        m_exitSlot->remove(*child);
    // The old button has just been removed, and none may follow, so the pointer must not keep its
    // address.
    m_exitPrivate = nullptr;
    bool privatePinned = std::find(pinned.begin(), pinned.end(), FooterItem::privateMode) != pinned.end();
    // A way out is added only when the mode is on and its tool is not pinned; a pinned tool
    // already stands for the mode in the row.
    if (privateMode && !privatePinned) {
        m_exitPrivate = Gtk::make_managed<ChromeIconButton>("theatermasks.fill", ShortcutLabels::titled(L("Quitter la navigation privée"), "private"), true, 13, [this] {
            // The mode is read at the click, since rebuild is only scheduled when it changes and
            // the button may still be there after the mode has ended.
            if (m_store.privateMode.get())
                m_store.exitPrivateMode(BrowserStore::Animated::yes);
            else
                m_store.enterPrivateMode();
        });
        m_exitSlot->append(*m_exitPrivate);
    }
}

}
