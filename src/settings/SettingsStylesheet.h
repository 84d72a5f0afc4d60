// The settings window's stylesheet (resources/css/settings.css), loaded once
// after the design system's, and the accent tint of its controls: the
// switches that are on, the chosen segment and the prominent button take
// the accent setting's colour, or the desktop's accent for "system".
#pragma once

#include <string>

namespace vantrel {

class SettingsStore;

bool installSettingsStylesheet();

// The generated rules for an accent setting. Only a colour read from the
// setting reaches the stylesheet, never the stored text itself.
std::string settingsTintCss(const std::string& accent);

// Installs the tint for the display and keeps it in step with the store's
// accent from now on. Later calls only refresh it.
void installSettingsTint(SettingsStore& settings);

}
