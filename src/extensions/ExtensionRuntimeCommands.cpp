// The keyboard shortcuts an extension declares in its manifest
// ("commands"): the runtime publishes them to the windows (which take those
// the browser does not already use) and hears back when one is pressed.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ChromeTabs.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "platform/Localize.h"
#include "shell/ExtensionShortcuts.h"

namespace vantrel {

namespace {

using nlohmann::json;

// Chrome allows this many suggested shortcuts per extension; the others
// are left without one.
constexpr size_t maximumSuggestedKeys = 4;

bool runsAction(const std::string& command)
{
    return command == "_execute_action" || command == "_execute_browser_action" || command == "_execute_page_action";
}

}

void ExtensionRuntime::publishCommands(const Loaded& loaded)
{
    std::vector<ExtensionShortcut> shortcuts;
    size_t suggested = 0;
    for (const auto& command : loaded.manifest.commands) {
        ExtensionShortcut shortcut;
        shortcut.extensionID = loaded.record.id;
        shortcut.extensionName = loaded.record.name;
        shortcut.command = command.name;
        shortcut.description = command.description.empty() && runsAction(command.name) ? L("Activer l'extension")
                                                                                         : loaded.messages.localized(command.description);
        if (command.suggestedKey && suggested < maximumSuggestedKeys) {
            shortcut.suggested = command.suggestedKey;
            shortcut.combo = chromeShortcutCombo(*command.suggestedKey);
            if (shortcut.combo)
                ++suggested;
        }
        shortcuts.push_back(std::move(shortcut));
    }
    ExtensionShortcuts::shared().publish(loaded.record.id, std::move(shortcuts));
}

void ExtensionRuntime::runCommand(const std::string& id, const std::string& command)
{
    Loaded* loaded = find(id);
    if (!loaded)
        return;
    bool declared = false;
    for (const auto& entry : loaded->manifest.commands)
        declared = declared || entry.name == command;
    if (!declared)
        return;
    if (runsAction(command))
        return performAction(id);
    // A command is the person's gesture on the page, as a click on the
    // action is: it grants "activeTab" there.
    tabSync().syncTabs();
    auto active = tabSync().activeTab();
    if (active && loaded->grants->hasPermission("activeTab")) {
        loaded->activeTab = active->id;
        loaded->activeTabAddress = active->url.get() ? active->url.get()->absoluteString() : std::string();
    }
    json arguments = json::array({ command });
    if (active)
        arguments.push_back(tabFor(*loaded, tabSync().extTab(active)));
    dispatchGesture(*loaded, "commands.onCommand", arguments);
}

}
