// Makes the settings window part of the program: the application's
// "settings" action (the "Réglages…" menu items, Ctrl+, and every settings
// link) opens it over the shared stores. Called once, before the
// application runs.
#pragma once

namespace vantrel {

void installSettingsWindow();

// Opens the settings window over the shared stores, or brings it forward.
void openSettingsWindow();

}
