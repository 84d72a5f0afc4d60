/*
 * Converts a key combination between a described key press, the stored JSON object and the label
 * drawn for the user. fromKeyPress and fromJSON give none for input they refuse, so a caller never
 * receives a half-filled combination. Labels, equality and hashing all rest on the spelling of the
 * key string: a word for a named key, lower-case text for a typed one.
 */
#include "shell/KeyCombo.h"

#include "platform/Localize.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace vantrel {

namespace KeyComboLabels {

std::string keyLabel(const std::string& key)
{
    if (key == "left")
        return "←";
    if (key == "right")
        return "→";
    if (key == "up")
        return "↑";
    if (key == "down")
        return "↓";
    if (key == "return")
        return L("Entrée");
    if (key == "tab")
        return L("Tab");
    if (key == "space")
        return L("Espace");
    if (key == "delete")
        return L("Retour arrière");
    // Upper-casing can lengthen the text ("ß" becomes "SS"), so GLib returns a new buffer, which
    // is copied into the string before it is freed.
    gchar* upper = g_utf8_strup(key.c_str(), static_cast<gssize>(key.size()));
    std::string label(upper);
    g_free(upper);
    return label;
}

}

std::string KeyCombo::displayText() const
{
    // The usual Linux order: Ctrl, Alt, Shift, Super, then the key.
    std::string text;
    auto add = [&text](const std::string& part) {
        text += part;
        text += '+';
    };
    if (command)
        add(L("Ctrl"));
    if (option)
        add(L("Alt"));
    if (shift)
        add(L("Maj"));
    if (control)
        add(L("Super"));
    return text + KeyComboLabels::keyLabel(key);
}

nlohmann::json KeyCombo::toJSON() const
{
    return { { "key", key }, { "command", command }, { "shift", shift }, { "option", option }, { "control", control } };
}

std::optional<KeyCombo> KeyCombo::fromJSON(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto key = value.find("key");
    if (key == value.end() || !key->is_string())
        return std::nullopt;
    KeyCombo combo { .key = key->get<std::string>() };
    // Each member name is paired with the flag it fills. One missing or non-boolean member refuses
    // the whole object, while extra members are ignored.
    for (auto [name, flag] : { std::pair { "command", &combo.command }, { "shift", &combo.shift }, { "option", &combo.option }, { "control", &combo.control } }) {
        auto member = value.find(name);
        if (member == value.end() || !member->is_boolean())
            return std::nullopt;
        *flag = member->get<bool>();
    }
    return combo;
}

std::optional<KeyCombo> KeyCombo::fromKeyPress(const KeyPress& press)
{
    KeyCombo combo { .command = press.command, .shift = press.shift, .option = press.option, .control = press.control };
    if (press.namedKey) {
        combo.key = *press.namedKey;
    } else {
        const std::string& text = press.characters;
        // g_utf8_get_char is undefined on invalid UTF-8, so the text is validated before any
        // character is read.
        if (text.empty() || !g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr))
            return std::nullopt;
        gunichar first = g_utf8_get_char(text.c_str());
        if (g_unichar_isspace(first))
            return std::nullopt;
        // The first character with the combining marks that follow it.
        const char* end = g_utf8_next_char(text.c_str());
        // "e" followed by U+0301 keeps both code points, while "ab" keeps only "a". The
        // terminating zero ends the walk.
        while (*end && g_unichar_ismark(g_utf8_get_char(end)))
            end = g_utf8_next_char(end);
        gchar* lower = g_utf8_strdown(text.c_str(), end - text.c_str());
        combo.key = lower;
        g_free(lower);
    }
    // This also covers the named keys: Shift+Left or a bare Return gives none.
    if (!combo.command && !combo.option && !combo.control)
        return std::nullopt;
    return combo;
}

size_t KeyComboHash::operator()(const KeyCombo& combo) const
{
    size_t hash = std::hash<std::string>()(combo.key);
    // Multiplying at each step makes a flag's position count: command alone adds 29791 (31 cubed),
    // control alone adds 1. The hash reads the same five fields as operator==, so equal
    // combinations hash alike.
    for (bool flag : { combo.command, combo.shift, combo.option, combo.control })
        hash = hash * 31 + (flag ? 1 : 0);
    return hash;
}

}
