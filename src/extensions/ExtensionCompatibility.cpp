#include "extensions/ExtensionCompatibility.h"

#include "platform/Localize.h"

#include <algorithm>

namespace vantrel {

namespace {

// Each permission whose functions this runtime does not carry, with why.
struct Missing {
    const char* permission;
    const char* reason;
};

const std::vector<Missing>& missingPermissions()
{
    static const std::vector<Missing> list {
        { "vpnProvider", "ChromeOS only" },
        { "debugger", "WebKitGTK speaks no Chrome DevTools protocol" },
        { "declarativeNetRequestFeedback", "WebKit's content rules do not tell which rule matched a request" },
        { "webRequestBlocking", "WebKitGTK cannot hold a request while an extension's script decides" },
        { "background", "the program does not start with the session for an extension" },
        { "certificateProvider", "ChromeOS only" },
        { "contentSettings", "javascript, images, popups, location, notifications, camera and microphone rules are carried for the ordinary tabs; "
                             "cookies (WebKitGTK keeps one cookie policy for the whole profile), automaticDownloads (the browser does not hold back "
                             "a site's successive downloads), clipboard (WebKitGTK asks about reading the clipboard itself) and sound (muting is the "
                             "person's own control of each tab) are refused, and so is \"ask\" (the browser puts no such question to the person)" },
        { "desktopCapture", "screen capture goes through the desktop portal, which asks the person itself" },
        { "dns", "ChromeOS only" },
        { "documentScan", "ChromeOS only" },
        { "enterprise.deviceAttributes", "ChromeOS only" },
        { "enterprise.hardwarePlatform", "ChromeOS only" },
        { "enterprise.networkingAttributes", "ChromeOS only" },
        { "enterprise.platformKeys", "ChromeOS only" },
        { "fileBrowserHandler", "ChromeOS only" },
        { "fileSystemProvider", "ChromeOS only" },
        { "gcm", "Google's cloud messaging needs Google's servers" },
        { "identity.email", "Google accounts sign-in is Chrome's own" },
        { "loginState", "ChromeOS only" },
        { "platformKeys", "ChromeOS only" },
        { "printerProvider", "printers come from the system's print dialog" },
        { "printing", "ChromeOS only" },
        { "printingMetrics", "ChromeOS only" },
        { "processes", "WebKitGTK does not expose its processes" },
        { "readingList", "the browser keeps no reading list" },
        { "tabCapture", "WebKitGTK gives no media stream of a view" },
        { "tabGroups", "the browser's tabs are nested, not grouped as Chrome's" },
        { "wallpaper", "ChromeOS only" },
        { "webAuthenticationProxy", "WebKitGTK handles web authentication itself" },
        { "contextualIdentities", "Firefox only" },
    };
    return list;
}

}

const std::vector<std::string>& unsupportedChromePermissions()
{
    static const std::vector<std::string> permissions = [] {
        std::vector<std::string> names;
        for (const auto& entry : missingPermissions())
            names.push_back(entry.permission);
        return names;
    }();
    return permissions;
}

std::optional<std::string> unsupportedPermissionReason(const std::string& permission)
{
    for (const auto& entry : missingPermissions()) {
        if (permission == entry.permission)
            return std::string(entry.reason);
    }
    return std::nullopt;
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
