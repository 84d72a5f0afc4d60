// One keyboard combination: a key and the four modifier flags, named as the
// stored form names them (command, shift, option, control). On Linux command
// is Ctrl, option is Alt, shift is Shift and control is Super; labels are
// drawn Linux-style by displayText().
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

struct KeyCombo {
    // A single lower-case character ("t", "[", "+", "0") or one of the named
    // keys "left", "right", "up", "down", "return", "tab", "space", "delete".
    std::string key {};
    bool command { false };
    bool shift { false };
    bool option { false };
    bool control { false };

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;

    // The label shown in menus and the shortcut settings: "Ctrl+Maj+T",
    // "Ctrl+Super+→", "Ctrl+Alt+Maj+Super+Espace".
    std::string displayText() const;

    // The stored form: {"key", "command", "shift", "option", "control"}.
    nlohmann::json toJSON() const;
    // All five members are required; anything else gives none.
    static std::optional<KeyCombo> fromJSON(const nlohmann::json& value);

    // What a key press gives, described without the toolkit: the pressed
    // key's name for the eight named keys (as above), else the text it types
    // ignoring modifiers, plus the modifiers held.
    struct KeyPress {
        std::optional<std::string> namedKey {};
        std::string characters {};
        bool command { false };
        bool shift { false };
        bool option { false };
        bool control { false };
    };
    // The combination of a key press, or none: no usable character, or no
    // modifier other than shift.
    static std::optional<KeyCombo> fromKeyPress(const KeyPress& press);
};

struct KeyComboHash {
    size_t operator()(const KeyCombo& combo) const;
};

// The label of a key alone: "←", "Espace", "T".
namespace KeyComboLabels {
std::string keyLabel(const std::string& key);
}

}
