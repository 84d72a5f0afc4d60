// What this runtime does not provide of Chrome's extension functions, and
// the two texts the runtime leaves in the store's last error: an extension
// that cannot start, and one that asks for functions missing here (a
// warning; it still runs). GTK-free.
#pragma once

#include "extensions/ExtensionManifest.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The permissions whose functions are missing here ("vpnProvider",
// "debugger", "declarativeNetRequestFeedback", "webRequestBlocking" first,
// then every other Chrome permission this runtime lacks), each with its
// reason. A permission not listed is one the runtime provides (storage,
// tabs, scripting, webRequest to observe, proxy, pageCapture, sidePanel, …).
const std::vector<std::string>& unsupportedChromePermissions();
bool isUnsupportedChromePermission(const std::string& permission);
// Why the runtime does not carry a permission's functions (for the logs and
// the developers), or none when it carries them.
std::optional<std::string> unsupportedPermissionReason(const std::string& permission);

// The manifest's "permissions" then "optional_permissions" (each a list of
// texts; anything else counts as empty), in that order, kept when
// unsupported.
std::vector<std::string> unsupportedPermissionsOf(const ExtensionManifest& manifest);

// "« name » ne peut pas se lancer : reason"
std::string cannotStartText(const std::string& name, const std::string& reason);
// "« name » utilise des fonctions de Chrome que Linux ne fournit pas encore
// (a, b) : elle risque de ne pas marcher entièrement."
std::string unsupportedFunctionsText(const std::string& name, const std::vector<std::string>& permissions);

}
