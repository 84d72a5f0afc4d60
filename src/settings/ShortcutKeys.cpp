/*
 * Turns a GDK key press into a RecordedKey. recordedKey drops lone modifiers, copies the held
 * ones, then settles the key's meaning in a fixed order: Escape, bare erase keys, keys with a
 * name, and last the printable character the key gives without modifiers. The two helpers are
 * plain lookups by keyval, and no state is kept from one press to the next.
 */
#include "settings/ShortcutKeys.h"

#include <map>

namespace vantrel {

namespace {

bool isModifierKey(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Hyper_L:
    case GDK_KEY_Hyper_R:
    case GDK_KEY_Caps_Lock:
    case GDK_KEY_Shift_Lock:
    case GDK_KEY_Num_Lock:
    case GDK_KEY_ISO_Level3_Shift:
    case GDK_KEY_ISO_Level5_Shift:
    case GDK_KEY_ISO_Group_Shift:
        return true;
    default:
        return false;
    }
}

std::optional<std::string> namedKey(guint keyval)
{
    // Several keyvals share one name, so the keypad's Enter records the same as the main one. GDK
    // usually reports Shift+Tab as ISO_Left_Tab, hence its entry under "tab".
    static const std::map<guint, const char*> names {
        { GDK_KEY_Return, "return" },
        { GDK_KEY_KP_Enter, "return" },
        { GDK_KEY_ISO_Enter, "return" },
        { GDK_KEY_Tab, "tab" },
        { GDK_KEY_ISO_Left_Tab, "tab" },
        { GDK_KEY_KP_Tab, "tab" },
        { GDK_KEY_space, "space" },
        { GDK_KEY_KP_Space, "space" },
        { GDK_KEY_BackSpace, "delete" },
        { GDK_KEY_Left, "left" },
        { GDK_KEY_KP_Left, "left" },
        { GDK_KEY_Right, "right" },
        { GDK_KEY_KP_Right, "right" },
        { GDK_KEY_Up, "up" },
        { GDK_KEY_KP_Up, "up" },
        { GDK_KEY_Down, "down" },
        { GDK_KEY_KP_Down, "down" },
    };
    if (auto found = names.find(keyval); found != names.end())
        return std::string(found->second);
    return std::nullopt;
}

}

std::optional<RecordedKey> recordedKey(GdkDisplay* display, guint keyval, guint keycode, GdkModifierType state, guint layout)
{
    if (isModifierKey(keyval))
        return std::nullopt;
    RecordedKey key;
    // Ctrl fills command and Super fills control, so Ctrl+Shift+T gives command and shift.
    key.press.command = state & GDK_CONTROL_MASK;
    key.press.shift = state & GDK_SHIFT_MASK;
    key.press.option = state & GDK_ALT_MASK;
    key.press.control = state & GDK_SUPER_MASK;
    if (keyval == GDK_KEY_Escape) {
        key.kind = RecordedKey::Kind::escape;
        return key;
    }
    bool eraseKey = keyval == GDK_KEY_BackSpace || keyval == GDK_KEY_Delete || keyval == GDK_KEY_KP_Delete;
    // Shift is not tested: Shift+BackSpace still erases, while Ctrl+BackSpace goes on and is
    // recorded as "delete".
    if (eraseKey && !key.press.command && !key.press.option && !key.press.control) {
        key.kind = RecordedKey::Kind::erase;
        return key;
    }
    if (auto name = namedKey(keyval)) {
        key.press.namedKey = name;
        return key;
    }
    // The text of the key with no modifier held, on the layout it came from.
    guint plain = keyval;
    if (display) {
        guint translated = 0;
        // Translating with no modifier undoes Shift: on a US layout Shift+1 arrives as "!" and is
        // recorded as "1" plus shift. If the translation fails, the keyval received is used.
        if (gdk_display_translate_key(display, keycode, static_cast<GdkModifierType>(0), static_cast<int>(layout), &translated, nullptr, nullptr,
                nullptr)
            && translated)
            plain = translated;
    }
    gunichar character = gdk_keyval_to_unicode(plain);
    if (character && g_unichar_isprint(character)) {
        // g_unichar_to_utf8 writes up to six bytes and no terminator, so the zeroed buffer
        // supplies it.
        char buffer[8] = {};
        g_unichar_to_utf8(character, buffer);
        key.press.characters = buffer;
    }
    return key;
}

}
