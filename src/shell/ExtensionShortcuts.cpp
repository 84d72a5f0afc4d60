/*
 * Keeps the list of shortcuts that extensions declare and works out which of them can run. The
 * manifest's key text is turned into a combination by chromeShortcutCombo, publish puts an
 * extension's entries into the shared list, and resolve compares that list with the browser's
 * shortcuts whenever it is asked. No result is stored, so a change in the browser's shortcuts
 * shows at the next call.
 */
#include "shell/ExtensionShortcuts.h"

#include "shell/Shortcuts.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace vantrel {

namespace {

std::string trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.erase(0, 1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

}

ExtensionShortcuts& ExtensionShortcuts::shared()
{
    // Allocated once and never deleted, so it stays usable by code that runs while the program's
    // other statics are destroyed.
    static ExtensionShortcuts* shortcuts = new ExtensionShortcuts();
    return *shortcuts;
}

// Keeps the extension's place, since order decides who wins a combination. With A, A, B in the
// list, publishing one entry for A gives A, B. An unknown extension goes to the end, and an empty
// vector removes the entries. The work is done on a copy, set once when complete.
void ExtensionShortcuts::publish(const std::string& extensionID, std::vector<ExtensionShortcut> shortcuts)
{
    auto list = declared.get();
    auto first = std::find_if(list.begin(), list.end(), [&](const ExtensionShortcut& entry) { return entry.extensionID == extensionID; });
    size_t position = static_cast<size_t>(first - list.begin());
    std::erase_if(list, [&](const ExtensionShortcut& entry) { return entry.extensionID == extensionID; });
    position = std::min(position, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), shortcuts.begin(), shortcuts.end());
    declared.set(std::move(list));
}

// The browser comes first, then the earliest entry in the list. If three extensions want Ctrl+Y,
// the first is live and the other two name it as holder. An entry without a combination is
// returned neither live nor held.
std::vector<ExtensionShortcutState> ExtensionShortcuts::resolve(const Shortcuts* browser) const
{
    std::vector<ExtensionShortcutState> states;
    std::vector<std::pair<KeyCombo, std::string>> taken;
    for (const auto& shortcut : declared.get()) {
        ExtensionShortcutState state;
        state.shortcut = shortcut;
        if (shortcut.combo) {
            if (auto holder = browserShortcutHolder(browser, *shortcut.combo)) {
                state.heldBy = holder;
                state.heldByBrowser = true;
            } else {
                auto other = std::find_if(taken.begin(), taken.end(), [&](const auto& entry) { return entry.first == *shortcut.combo; });
                if (other != taken.end()) {
                    state.heldBy = other->second;
                } else {
                    state.live = true;
                    // Live entries alone claim a combination, so the holder named is one that
                    // really runs.
                    taken.emplace_back(*shortcut.combo, shortcut.extensionName);
                }
            }
        }
        states.push_back(std::move(state));
    }
    return states;
}

std::optional<KeyCombo> chromeShortcutCombo(const std::string& text)
{
    static const std::map<std::string, std::string> namedKeys {
        { "Comma", "," }, { "Period", "." }, { "Space", "space" },
        { "Up", "up" }, { "Down", "down" }, { "Left", "left" }, { "Right", "right" },
    };
    if (text.size() > 64)
        return std::nullopt;
    KeyCombo combo;
    bool ctrl = false;
    bool alt = false;
    std::optional<std::string> key;
    size_t start = 0;
    // The bound includes the end of the text, so the part after a final plus is read too: "Ctrl+"
    // yields an empty part and is refused, as is an empty text. For "Ctrl+Shift+Y" the start goes
    // 0, 5, 11, then 13, past the size of 12, giving "y" with command and shift.
    while (start <= text.size()) {
        size_t plus = text.find('+', start);
        std::string part = trimmed(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        start = plus == std::string::npos ? text.size() + 1 : plus + 1;
        if (part == "Ctrl" || part == "Command" || part == "MacCtrl") {
            ctrl = true;
        } else if (part == "Alt") {
            alt = true;
        } else if (part == "Shift") {
            combo.shift = true;
        } else {
            // One key, last.
            if (key || part.empty())
                return std::nullopt;
            if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0])))
                key = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(part[0]))));
            else if (auto named = namedKeys.find(part); named != namedKeys.end())
                key = named->second;
            else
                return std::nullopt;
        }
    }
    // Equality covers both refusals at once: neither modifier, or both.
    if (!key || ctrl == alt)
        return std::nullopt;
    combo.key = *key;
    combo.command = ctrl;
    combo.option = alt;
    return combo;
}

// Quitting and the settings are checked apart from the Shortcuts object, so they stay reserved
// even when `browser` is null.
std::optional<std::string> browserShortcutHolder(const Shortcuts* browser, const KeyCombo& combo)
{
    if (const auto* action = browser ? browser->holder(combo, "") : nullptr)
        return action->title;
    KeyCombo quit { .key = "q", .command = true };
    if (combo == quit)
        return std::string("Quitter Vantrel");
    KeyCombo settings { .key = ",", .command = true };
    if (combo == settings)
        return std::string("Réglages…");
    return std::nullopt;
}

}
