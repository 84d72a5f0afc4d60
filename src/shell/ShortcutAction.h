// The fixed table of the 47 actions whose keyboard shortcut the user can
// change: id, French title, group and default combination.
#pragma once

#include "shell/KeyCombo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct ShortcutAction {
    std::string id;
    std::string title; // French, shown in the shortcut settings.
    std::string group;
    std::optional<KeyCombo> defaultCombo;

    // The six groups in display order.
    static const std::vector<std::string>& groups();
    static const std::vector<ShortcutAction>& all();
    // The first row with this id, or null.
    static const ShortcutAction* find(std::string_view id);
};

}
