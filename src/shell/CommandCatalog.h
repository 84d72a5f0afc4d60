// What the menu commands are, as data: every menu, its items in order with
// their dividers, each item's French label (three of them name what they
// will do next, so they follow the settings) and the shortcut-table id that
// gives its accelerator. QuilmCommands turns this into menu models.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class SettingsStore;

struct CommandItem {
    // The action that runs (CommandActions::run); the shortcut-table id where
    // the item has one, else a name of its own.
    std::string action;
    std::string label;
    // The row of the shortcut table whose combination is the item's
    // accelerator; none for the four items that never have one.
    std::optional<std::string> shortcutID;
};

struct CommandMenu {
    enum class Placement {
        // The tab, space and window commands (the usual "File" menu items).
        newItems,
        edit,
        ownMenu,
        help,
    };
    Placement placement;
    // The menu's title ("Navigation"); the standard menus' own titles for
    // the placed groups.
    std::string title;
    // Items in order; dividers separate the sections.
    std::vector<std::vector<CommandItem>> sections;
};

// The menus in order: the new-item group, "Édition", "Navigation",
// "Bibliothèque", "Outils", "Aide". Labels are French texts passed through
// the translation lookup.
std::vector<CommandMenu> commandMenus(const SettingsStore& settings);

// Every action name of commandMenus, once.
std::vector<std::string> commandActionNames(const SettingsStore& settings);

}
