// The program's four icons and where the chosen one goes: the windows'
// icon (through a small icon theme in the user's data folder) and the
// user's own desktop entry, whose Icon= line names the chosen picture. Files
// of the system are never written: only the entry under the user's
// "applications" folder, and only when it exists. This half has no toolkit
// in it; AppIconInstallation sets the windows' icon.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct AppIconChoice {
    std::string id;
    // The French label under the picture.
    std::string name;
};

// nuit "Classique", sable "Brume", murel "Nuit", corail "Couchant".
const std::vector<AppIconChoice>& appIconChoices();

// `id` when it names a row of the table, else "nuit". Every use of a stored
// id goes through this before it names a file.
std::string checkedAppIconID(const std::string& id);

// The picture of a variant among the program's resources: "<id>.png" at the
// top of the images, else in "Icons". None for an id outside the table or a
// missing file.
std::optional<std::string> appIconImagePath(const std::string& id);

// The icon name the windows use for a variant ("studio.quilm.Vantrel-corail").
std::string appIconName(const std::string& id);

// The icon theme folder of the program: $XDG_DATA_HOME/Vantrel/icons.
std::string appIconThemeFolder();
// Copies the variant's picture into that theme (hicolor, 256 × 256, apps)
// and returns the installed file, or none when there is no picture.
std::optional<std::string> installAppIconIntoTheme(const std::string& id);

// The user's desktop entry of the program:
// $XDG_DATA_HOME/applications/studio.quilm.Vantrel.desktop.
std::string installedDesktopEntryPath();

// Replaces the Icon= line of the [Desktop Entry] group of the entry at
// `entryPath` with `icon` (added when the group has none), writes the file
// anew and touches it. False, with nothing written, when the entry is
// missing or unreadable.
bool rewriteDesktopEntryIcon(const std::string& entryPath, const std::string& icon);

// The Icon= value of the desktop entry the program ships, which a factory
// reset puts back.
std::string shippedDesktopIcon();

namespace AppIconWriter {

// Writes the variant onto the user's desktop entry on one worker thread:
// writes run one after the other in the order asked, so the last choice
// wins. Returns at once.
void writeInstalledIcon(const std::string& id);
// The same, waiting until it and every earlier write are done (at quit).
void writeInstalledIconNow(const std::string& id);
// Puts the shipped Icon= value back (factory reset), waiting for it.
void restoreShippedIcon();
// Waits until every write asked so far is done.
void drain();

}

}
