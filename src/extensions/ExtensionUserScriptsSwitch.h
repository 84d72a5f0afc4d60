// The person's per-extension choice "Autoriser les scripts utilisateur":
// off until the person turns it on in the extensions pane, as in Chrome;
// while it is off an extension's chrome.userScripts does not exist and its
// registered scripts run nowhere. Kept in the extension's data folder of
// the profile, so it goes with the extension. GTK-free; main thread only.
#pragma once

#include <string>

namespace vantrel {

// `profileFolder` is the profile's data folder ("ExtensionData" lies in it).
bool userScriptsAllowed(const std::string& profileFolder, const std::string& id);
void setUserScriptsAllowed(const std::string& profileFolder, const std::string& id, bool allowed);

}
