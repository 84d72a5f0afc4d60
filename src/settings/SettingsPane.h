// The eleven panes of the settings window, in list order, with what each
// shows in the list and in its header: title, subtitle, symbol and the two
// colours of its badge. A pane is never stored: its raw value is only its
// identity.
#pragma once

#include "design/Color.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

enum class SettingsPane {
    general,
    appearance,
    importer,
    extensions,
    shield,
    passwords,
    ai,
    tv,
    updates,
    shortcuts,
    legal,
};

// Every pane in list order.
inline constexpr std::array<SettingsPane, 11> allSettingsPanes {
    SettingsPane::general,
    SettingsPane::appearance,
    SettingsPane::importer,
    SettingsPane::extensions,
    SettingsPane::shield,
    SettingsPane::passwords,
    SettingsPane::ai,
    SettingsPane::tv,
    SettingsPane::updates,
    SettingsPane::shortcuts,
    SettingsPane::legal,
};

// The case name: "general", "importer", "ai"...
std::string_view rawValue(SettingsPane pane);
// The pane whose raw value is exactly `raw` (case-sensitive); none otherwise.
std::optional<SettingsPane> settingsPaneFromRawValue(std::string_view raw);

// The two badge colours: `light` at the top, `dark` at the bottom.
struct PaneColors {
    Color light;
    Color dark;
};

// Localised texts.
std::string paneTitle(SettingsPane pane);
std::string paneSubtitle(SettingsPane pane);
// The symbol name drawn in the badge.
std::string_view paneSymbol(SettingsPane pane);
PaneColors paneColors(SettingsPane pane);

}
