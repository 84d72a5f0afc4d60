// The way every part of the program opens the settings window (the sidebar
// footer, the internal pages, the profile menu): it runs the application's
// "settings" action, which opens the one settings window or brings it
// forward. Without a running application that has the action, nothing
// happens.
#pragma once

namespace vantrel {

// The application action's name, "app.settings" in menus.
inline constexpr const char* settingsActionName = "settings";

// Returns whether the action was found and run.
bool openSettingsLink();

}
