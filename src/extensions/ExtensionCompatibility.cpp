#include "extensions/ExtensionCompatibility.h"

#include "platform/Localize.h"

#include <algorithm>

namespace vantrel {

const std::vector<std::string>& unsupportedChromePermissions()
{
    static const std::vector<std::string> permissions {
        // No engine of this kind offers these.
        "proxy", "vpnProvider", "offscreen", "sidePanel", "debugger", "nativeMessaging", "declarativeNetRequestFeedback",
        "webRequestBlocking",
        // Chrome's other functions that this runtime does not provide (it
        // provides storage, unlimitedStorage, tabs, activeTab and
        // scripting).
        "alarms", "background", "bookmarks", "browsingData", "certificateProvider", "clipboardRead", "clipboardWrite",
        "contentSettings", "contextMenus", "cookies", "declarativeContent", "declarativeNetRequest",
        "declarativeNetRequestWithHostAccess", "desktopCapture", "dns", "documentScan", "downloads", "downloads.open",
        "downloads.ui", "enterprise.deviceAttributes", "enterprise.hardwarePlatform", "enterprise.networkingAttributes",
        "enterprise.platformKeys", "favicon", "fileBrowserHandler", "fileSystemProvider", "fontSettings", "gcm",
        "geolocation", "history", "identity", "identity.email", "idle", "loginState", "management", "notifications",
        "pageCapture", "platformKeys", "power", "printerProvider", "printing", "printingMetrics", "privacy", "processes",
        "readingList", "search", "sessions", "system.cpu", "system.display", "system.memory", "system.storage",
        "tabCapture", "tabGroups", "topSites", "tts", "ttsEngine", "userScripts", "wallpaper",
        "webAuthenticationProxy", "webNavigation", "webRequest", "contextualIdentities", "menus",
    };
    return permissions;
}

bool isUnsupportedChromePermission(const std::string& permission)
{
    const auto& list = unsupportedChromePermissions();
    return std::find(list.begin(), list.end(), permission) != list.end();
}

std::vector<std::string> unsupportedPermissionsOf(const ExtensionManifest& manifest)
{
    std::vector<std::string> selected;
    for (const auto* list : { &manifest.permissions, &manifest.optionalPermissions }) {
        for (const auto& permission : *list) {
            if (isUnsupportedChromePermission(permission))
                selected.push_back(permission);
        }
    }
    return selected;
}

std::string cannotStartText(const std::string& name, const std::string& reason)
{
    return formatL("« %@ » ne peut pas se lancer : %@", { name, reason });
}

std::string unsupportedFunctionsText(const std::string& name, const std::vector<std::string>& permissions)
{
    std::string joined;
    for (const auto& permission : permissions)
        joined += (joined.empty() ? "" : ", ") + permission;
    return formatL("« %@ » utilise des fonctions de Chrome que Linux ne fournit pas encore (%@) : elle risque de ne pas marcher entièrement.",
        { name, joined });
}

}
