// The keyboard shortcuts extensions declare in their manifests' "commands",
// as the loaded extensions publish them, and what becomes of each here: a
// combination the browser's own shortcuts (or an extension listed before)
// already use is not taken; the browser keeps it. The extension runtime
// fills the list; the windows' accelerators and the shortcut settings pane
// read it. GTK-free; main thread only.
#pragma once

#include "platform/Observable.h"
#include "shell/KeyCombo.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class Shortcuts;

struct ExtensionShortcut {
    std::string extensionID;
    std::string extensionName;
    // The command's name in the manifest ("_execute_action" runs the
    // extension's action).
    std::string command;
    // Localised, as the pane shows it.
    std::string description;
    // The suggested key as the manifest writes it, and the combination it
    // gives here (none when this system cannot press it).
    std::optional<std::string> suggested;
    std::optional<KeyCombo> combo;

    friend bool operator==(const ExtensionShortcut&, const ExtensionShortcut&) = default;
};

// What one declared shortcut gives in the windows.
struct ExtensionShortcutState {
    ExtensionShortcut shortcut;
    // Pressing the combination runs the command.
    bool live { false };
    // Who keeps the combination instead: the French title of the browser's
    // shortcut, or the name of the extension listed before.
    std::optional<std::string> heldBy;
    bool heldByBrowser { false };
};

class ExtensionShortcuts {
public:
    static ExtensionShortcuts& shared();

    // Extensions in load order, each one's commands in manifest order.
    Observable<std::vector<ExtensionShortcut>> declared;

    // Replaces one extension's commands (none removes them).
    void publish(const std::string& extensionID, std::vector<ExtensionShortcut> shortcuts);

    // The declared shortcuts with what becomes of each against the
    // browser's current shortcuts.
    std::vector<ExtensionShortcutState> resolve(const Shortcuts* browser) const;
};

// The combination a manifest's key text gives here ("Ctrl+Shift+Y",
// "Alt+Comma", "Command+Period"): Ctrl, Command and MacCtrl are Ctrl; Alt is
// Alt; Shift is Shift. It needs Ctrl or Alt (not both) and a letter, a
// digit, Comma, Period, Space or an arrow key; anything else gives none.
std::optional<KeyCombo> chromeShortcutCombo(const std::string& text);

// The French title of the browser shortcut that uses `combo` (the menu
// commands, quitting and the settings), or none.
std::optional<std::string> browserShortcutHolder(const Shortcuts* browser, const KeyCombo& combo);

}
