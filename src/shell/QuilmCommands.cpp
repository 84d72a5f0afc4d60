/*
 * Publishes the browser's commands as application actions and keeps two menu models and the
 * keyboard accelerators in step with the settings. The constructor registers the actions once,
 * then refresh() runs, and runs again on each signal it connects to: it updates which actions are
 * enabled, rebuilds the menus and sets the accelerators. The menus are built anew from the command
 * tables and copied into two long-lived models, so whoever holds those models sees the change.
 * Accelerators are compared in the toolkit's own spelling, which lets the user's shortcuts take
 * precedence over the standard keys.
 */
#include "shell/QuilmCommands.h"

#include "browser/BrowserStore.h"
#include "platform/Localize.h"
#include "platform/SettingsLink.h"
#include "shell/AcceleratorSuspension.h"
#include "shell/CommandCatalog.h"
#include "shell/ShortcutAction.h"
#include "shell/Shortcuts.h"
#include "storage/SettingsStore.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <set>

namespace vantrel {

namespace {

// The "app." prefix sends an item to the action of that name on the application, the same name
// updateAccelerators() gives keys to.
Glib::RefPtr<Gio::Menu> sectionMenu(const std::vector<CommandItem>& items)
{
    auto menu = Gio::Menu::create();
    for (const auto& entry : items)
        menu->append(entry.label, "app." + entry.action);
    return menu;
}

void appendSections(const Glib::RefPtr<Gio::Menu>& target, const CommandMenu& menu)
{
    for (const auto& section : menu.sections)
        target->append_section(sectionMenu(section));
}

// What a menu shows, item by item with their sections and submenus, as text.
void describeMenu(GMenuModel* model, std::string& text)
{
    // An item's links are its sections and submenus, so the function calls itself for each and
    // encloses the nested text in braces. A plain item gives text such as "[label='Quitter
    // Vantrel';action='app.quit';]", and two menus that differ at any depth give different texts.
    int count = g_menu_model_get_n_items(model);
    for (int index = 0; index < count; ++index) {
        text += '[';
        GMenuAttributeIter* attributes = g_menu_model_iterate_item_attributes(model, index);
        const char* name = nullptr;
        GVariant* value = nullptr;
        // Each step hands over a new reference to the value, released below, while the name still
        // belongs to the iterator. The link loop further down follows the same rule.
        while (g_menu_attribute_iter_get_next(attributes, &name, &value)) {
            gchar* printed = g_variant_print(value, TRUE);
            text += std::string(name) + '=' + printed + ';';
            g_free(printed);
            g_variant_unref(value);
        }
        g_object_unref(attributes);
        GMenuLinkIter* links = g_menu_model_iterate_item_links(model, index);
        GMenuModel* linked = nullptr;
        while (g_menu_link_iter_get_next(links, &name, &linked)) {
            text += std::string(name) + '{';
            describeMenu(linked, text);
            text += '}';
            g_object_unref(linked);
        }
        g_object_unref(links);
        text += ']';
    }
}

std::string describeMenu(const Glib::RefPtr<Gio::Menu>& menu)
{
    std::string text;
    describeMenu(G_MENU_MODEL(menu->gobj()), text);
    return text;
}

// Gives `target` the items of `source`, unless it already shows the same: a
// menu changed in place makes an open menu's submenus be built again.
void replaceItems(const Glib::RefPtr<Gio::Menu>& target, const Glib::RefPtr<Gio::Menu>& source)
{
    // The comparison covers labels, actions and nested menus, so a refresh that changes just an
    // accelerator or an enabled state leaves an open menu alone.
    if (describeMenu(target) == describeMenu(source))
        return;
    target->remove_all();
    int count = source->get_n_items();
    for (int index = 0; index < count; ++index) {
        // The new item takes over the attributes and links of the source item, nested menus
        // included. Appending copies them into the target, so the temporary item is released
        // straight away.
        GMenuItem* item = g_menu_item_new_from_model(G_MENU_MODEL(source->gobj()), index);
        g_menu_append_item(target->gobj(), item);
        g_object_unref(item);
    }
}

}

QuilmCommands::QuilmCommands(const Glib::RefPtr<Gtk::Application>& application, BrowserStore& browser, SettingsStore& settings, Shortcuts& shortcuts)
    : m_application(application)
    , m_settings(settings)
    , m_shortcuts(shortcuts)
    , m_actions(browser, settings)
    , m_primaryMenu(Gio::Menu::create())
    , m_menuBar(Gio::Menu::create())
{
    // The actions must exist before the first refresh(), which walks m_gioActions to set their
    // enabled state.
    addActions();
    refresh();
    m_shortcuts.custom.changed().connect(sigc::mem_fun(*this, &QuilmCommands::refresh));
    m_settings.threadMode.changed().connect(sigc::mem_fun(*this, &QuilmCommands::refresh));
    m_settings.sidebarOnRight.changed().connect(sigc::mem_fun(*this, &QuilmCommands::refresh));
    m_settings.simpleMode.changed().connect(sigc::mem_fun(*this, &QuilmCommands::refresh));
    CommandActions::handlersChanged().connect(sigc::mem_fun(*this, &QuilmCommands::refresh));
    // Accelerators switched off for a while (a shortcut being recorded) are
    // rebuilt from the shortcuts as they are when they come back.
    AcceleratorSuspension::ended().connect(sigc::mem_fun(*this, &QuilmCommands::refresh));
}

// Parses the text and prints it again, so two spellings of one key compare equal: "<Ctrl>t" and
// "<Control>t" both come out as "<Control>t". Text that cannot be parsed is returned as it came.
std::string QuilmCommands::canonicalAccelerator(const std::string& text)
{
    guint keyval = 0;
    GdkModifierType modifiers {};
    if (!gtk_accelerator_parse(text.c_str(), &keyval, &modifiers))
        return text;
    gchar* name = gtk_accelerator_name(keyval, modifiers);
    std::string result(name ? name : text.c_str());
    g_free(name);
    return result;
}

std::optional<std::string> QuilmCommands::accelerator(const KeyCombo& combo)
{
    // Keys stored by word rather than by character. Note that "delete" is the Backspace key here.
    static const std::map<std::string, guint> named {
        { "left", GDK_KEY_Left }, { "right", GDK_KEY_Right }, { "up", GDK_KEY_Up }, { "down", GDK_KEY_Down },
        { "return", GDK_KEY_Return }, { "tab", GDK_KEY_Tab }, { "space", GDK_KEY_space }, { "delete", GDK_KEY_BackSpace },
    };
    guint keyval = 0;
    if (auto found = named.find(combo.key); found != named.end()) {
        keyval = found->second;
    } else {
        // One character, as the shortcut settings record it.
        if (combo.key.empty() || !g_utf8_validate(combo.key.c_str(), static_cast<gssize>(combo.key.size()), nullptr))
            return std::nullopt;
        // Characters are counted, not bytes: "é" takes two bytes and passes, while "ab" is
        // refused.
        if (g_utf8_strlen(combo.key.c_str(), -1) != 1)
            return std::nullopt;
        keyval = gdk_unicode_to_keyval(g_utf8_get_char(combo.key.c_str()));
        if (keyval == 0)
            return std::nullopt;
    }
    // The combination's modifier names don't match the toolkit's: command becomes Control, option
    // becomes Alt, and control becomes Super. With command and the key "left", the result is
    // "<Control>Left".
    int modifiers = 0;
    if (combo.command)
        modifiers |= GDK_CONTROL_MASK;
    if (combo.shift)
        modifiers |= GDK_SHIFT_MASK;
    if (combo.option)
        modifiers |= GDK_ALT_MASK;
    if (combo.control)
        modifiers |= GDK_SUPER_MASK;
    gchar* name = gtk_accelerator_name(keyval, static_cast<GdkModifierType>(modifiers));
    if (!name)
        return std::nullopt;
    std::string result(name);
    g_free(name);
    return result;
}

void QuilmCommands::addActions()
{
    auto names = commandActionNames(m_settings);
    // "Réglages…" sits with "Quitter Vantrel", outside the command table.
    names.push_back(settingsActionName);
    for (const auto& name : names) {
        auto action = Gio::SimpleAction::create(name);
        // The name is captured by value because the loop variable is gone by the time the action
        // is activated. A menu click and an accelerator both end in this same call.
        action->signal_activate().connect([this, name](const Glib::VariantBase&) { m_actions.run(name); });
        m_application->add_action(action);
        m_gioActions[name] = action;
    }
}

void QuilmCommands::refresh()
{
    // An action that is disabled here stays in the menus but cannot be activated, by click or by
    // key.
    for (auto& [name, action] : m_gioActions)
        action->set_enabled(m_actions.isAvailable(name));
    rebuildMenus();
    updateAccelerators();
}

// Builds both menus aside and swaps their items in at the end, so m_primaryMenu and m_menuBar
// remain the same objects throughout.
void QuilmCommands::rebuildMenus()
{
    auto menus = commandMenus(m_settings);
    auto quit = Gio::Menu::create();
    quit->append(L("Quitter Vantrel"), "app.quit");
    auto settings = Gio::Menu::create();
    settings->append(L("Réglages…"), std::string("app.") + settingsActionName);

    auto primaryMenu = Gio::Menu::create();
    auto menuBar = Gio::Menu::create();
    for (const auto& menu : menus) {
        if (menu.placement == CommandMenu::Placement::newItems) {
            // The tab and window commands open the primary menu, as they
            // open the File menu of a menu bar.
            appendSections(primaryMenu, menu);
            // The same sections are built a second time for the File submenu, where the settings
            // and quit items follow them.
            auto file = Gio::Menu::create();
            appendSections(file, menu);
            file->append_section(settings);
            file->append_section(quit);
            menuBar->append_submenu(menu.title, file);
            continue;
        }
        auto submenu = Gio::Menu::create();
        appendSections(submenu, menu);
        menuBar->append_submenu(menu.title, submenu);
    }
    // The remaining menus become submenus gathered in one section. A second loop is used so that
    // this section comes after the sections of the new-item commands, wherever those stand in the
    // table.
    auto submenus = Gio::Menu::create();
    for (const auto& menu : menus) {
        if (menu.placement == CommandMenu::Placement::newItems)
            continue;
        auto submenu = Gio::Menu::create();
        appendSections(submenu, menu);
        submenus->append_submenu(menu.title, submenu);
    }
    primaryMenu->append_section(submenus);
    primaryMenu->append_section(settings);
    primaryMenu->append_section(quit);
    replaceItems(m_primaryMenu, primaryMenu);
    replaceItems(m_menuBar, menuBar);
}

const std::vector<QuilmCommands::StandardKey>& QuilmCommands::standardKeys()
{
    static const std::vector<StandardKey> keys {
        { .shortcutID = "back", .accelerator = "<Alt>Left" },
        { .shortcutID = "forward", .accelerator = "<Alt>Right" },
        { .shortcutID = "reload", .accelerator = "F5" },
        { .shortcutID = "address", .accelerator = "F6" },
        { .shortcutID = "home", .accelerator = "<Alt>Home" },
    };
    return keys;
}

void QuilmCommands::updateAccelerators()
{
    // While accelerators are suspended nothing is set here. The ended() signal connected in the
    // constructor calls refresh(), which makes up for the skipped update.
    if (AcceleratorSuspension::active())
        return;
    auto menus = commandMenus(m_settings);
    // Every key the shortcut table gives now, the person's own included:
    // such a key stays theirs and is never given a second command.
    std::set<std::string> taken;
    // The whole shortcut table is read before any accelerator is set, since a key claimed by a
    // later command must already block an earlier command's standard key.
    for (const auto& action : ShortcutAction::all()) {
        if (auto combo = m_shortcuts.combo(action.id)) {
            if (auto text = accelerator(*combo))
                taken.insert(canonicalAccelerator(*text));
        }
    }
    for (const auto& menu : menus) {
        for (const auto& section : menu.sections) {
            for (const auto& entry : section) {
                std::vector<Glib::ustring> accelerators;
                if (entry.shortcutID) {
                    if (auto combo = m_shortcuts.combo(*entry.shortcutID)) {
                        if (auto text = accelerator(*combo))
                            accelerators.push_back(*text);
                    }
                    // The keys people bring from every other browser on this
                    // system, beside the command's own shortcut.
                    for (const auto& standard : standardKeys()) {
                        // If a shortcut in the table is set to F5, `taken` holds "F5" and reload
                        // gets no extra key. When that shortcut is reload's own, the check also
                        // keeps F5 from being listed twice.
                        std::string key = canonicalAccelerator(standard.accelerator);
                        if (standard.shortcutID == *entry.shortcutID && !taken.contains(key))
                            accelerators.push_back(key);
                    }
                }
                // The list replaces what the action had before. An empty one removes its keys, so
                // a shortcut that was cleared stops working.
                m_application->set_accels_for_action("app." + entry.action, accelerators);
            }
        }
    }
    // These two are set apart from the loop because their keys are fixed and don't come from the
    // shortcut table.
    m_application->set_accels_for_action("app.quit", { "<Control>q" });
    m_application->set_accels_for_action(std::string("app.") + settingsActionName, { "<Control>comma" });
}

}
