// What a key press means to the shortcut recorder, told without the
// toolkit: Escape (give up), a bare Delete or BackSpace (remove the
// shortcut), or a key to record, described as the text the key types with
// no modifier plus the modifiers held.
#pragma once

#include "shell/KeyCombo.h"

#include <gdk/gdk.h>

#include <optional>

namespace vantrel {

struct RecordedKey {
    enum class Kind { escape, erase, press };
    Kind kind { Kind::press };
    KeyCombo::KeyPress press {};
};

// None for a modifier pressed alone (it is part of the next key). `layout`
// is the keyboard group the press came from.
std::optional<RecordedKey> recordedKey(GdkDisplay* display, guint keyval, guint keycode, GdkModifierType state, guint layout);

}
