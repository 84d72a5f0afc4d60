// The way every part of the program opens the settings window (the sidebar
// footer, the internal pages, the profile menu): it runs the application's
// "settings" action, which opens the one settings window or brings it
// forward. Without a running application that has the action, nothing
// happens.
#pragma once

#include <functional>
#include <string_view>

namespace vantrel {

// The application action's name, "app.settings" in menus.
inline constexpr const char* settingsActionName = "settings";

// Returns whether the action was found and run.
bool openSettingsLink();
// The same, then shows the pane named by its raw value ("general").
bool openSettingsLink(std::string_view pane);

// How the settings window shows a pane once open; the settings window
// installs it. Without it a link opens the window on whatever it shows.
void setSettingsPaneChooser(std::function<void(std::string_view pane)> chooser);

}
