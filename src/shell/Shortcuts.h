// The user's keyboard shortcuts: the changes made to the defaults of
// ShortcutAction::all(), saved at once under "customShortcuts" in the user
// defaults. The menu commands follow custom.changed() and rebuild their
// accelerators; the shortcut settings pane edits through set/reset.
// Main thread only.
#pragma once

#include "platform/Observable.h"
#include "shell/KeyCombo.h"
#include "shell/ShortcutAction.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vantrel {

class Defaults;

class Shortcuts {
public:
    // By action id: a combination, or none for a shortcut the user removed.
    using Overrides = std::map<std::string, std::optional<KeyCombo>>;

    static constexpr const char* key = "customShortcuts";

    // Over the standard user defaults, created on first use.
    static Shortcuts& shared();

    // Reads the saved overrides from `defaults` at once.
    explicit Shortcuts(Defaults& defaults);

    Shortcuts(const Shortcuts&) = delete;
    Shortcuts& operator=(const Shortcuts&) = delete;

    Observable<Overrides> custom;

    // The action's current combination: its override, else its default;
    // none for a removed shortcut, an action without default or an unknown id.
    std::optional<KeyCombo> combo(const std::string& id) const;
    bool isCustomized(const std::string& id) const;
    // The first action other than `excluding` that currently uses `combo`.
    const ShortcutAction* holder(const KeyCombo& combo, const std::string& excluding) const;

    // Gives `id` the combination (none removes its shortcut); an action that
    // held it loses its shortcut. Setting an action back to its default
    // forgets the override. Saves.
    void set(const std::optional<KeyCombo>& combo, const std::string& id);
    // Back to the default, without looking for conflicts. Saves.
    void reset(const std::string& id);
    void resetAll();

    // The saved form: a compact JSON array of {"id", "combo"?}.
    static std::string encode(const Overrides& overrides);
    // None when the bytes are not an array of valid elements; a later
    // element with the same id wins.
    static std::optional<Overrides> decode(const std::string& bytes);

private:
    void load();
    void save();
    void change(const std::function<void(Overrides&)>& edit);

    Defaults& m_defaults;
};

// Lets the views below the shell (the sidebar's tooltips, the new-tab page's
// hints) name these shortcuts with the menus' formatter, and follow changes.
void installShortcutLabels(Shortcuts& shortcuts);

}
