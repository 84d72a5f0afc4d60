/*
 * Answers which permissions this runtime lacks and why, and builds the user-facing texts for an
 * extension that fails to start or asks for too much. One table of permission and reason feeds
 * every lookup, so a permission is declared unsupported by adding a single row. The names alone
 * are derived from it once and kept, and the manifest check filters its lists through them.
 */
#include "extensions/ExtensionCompatibility.h"

#include "platform/Localize.h"

#include <algorithm>

namespace vantrel {

namespace {

// Each permission whose functions this runtime does not carry, with why.
struct Missing {
    // Both members point at string literals, so the entries own nothing and stay valid for the
    // whole run.
    const char* permission;
    const char* reason;
};

// Built at the first call and shared from then on. The order of the rows is also the order of
// unsupportedChromePermissions(), whose first four names are part of what the header promises.
const std::vector<Missing>& missingPermissions()
{
    static const std::vector<Missing> list {
        { "vpnProvider", "ChromeOS only" },
        { "debugger", "WebKitGTK speaks no Chrome DevTools protocol" },
        { "declarativeNetRequestFeedback", "WebKit's content rules, which block most matched requests, do not tell which rule matched" },
        { "webRequestBlocking", "WebKitGTK cannot hold a request while an extension's script decides" },
        { "background", "the browser does not stay running without a window, so there is nothing an extension could keep alive from the session's start" },
        { "certificateProvider", "ChromeOS only" },
        { "desktopCapture", "its chooser answers a stream id for Chrome's own getUserMedia constraint (chromeMediaSourceId), which WebKit does not take; pages capture the screen with getDisplayMedia, through the desktop portal" },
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
        { "printerProvider", "GTK's print dialog takes its printers from the print system, not from a program" },
        { "printing", "ChromeOS only" },
        { "printingMetrics", "ChromeOS only" },
        { "processes", "WebKitGTK does not expose its processes" },
        { "readingList", "the browser keeps no reading list" },
        { "tabCapture", "WebKitGTK gives no media stream of a view" },
        { "tabGroups", "the browser's tabs are nested, not grouped as Chrome's" },
        { "wallpaper", "ChromeOS only" },
        { "webAuthenticationProxy", "WebKitGTK answers web authentication requests itself and lets no program stand in for it" },
        { "contextualIdentities", "Firefox only" },
    };
    return list;
}

}

const std::vector<std::string>& unsupportedChromePermissions()
{
    // The lambda runs once, at the first call; the returned reference stays valid for the rest of
    // the run.
    static const std::vector<std::string> permissions = [] {
        std::vector<std::string> names;
        for (const auto& entry : missingPermissions())
            names.push_back(entry.permission);
        return names;
    }();
    return permissions;
}

// The comparison is exact and case-sensitive, so "DNS" finds no row and gives none, just like a
// permission the runtime carries.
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

// Nothing is deduplicated: a manifest naming "debugger" both as required and as optional yields it
// twice, the required one first.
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

// The names are joined in the order given, so "dns" and "gcm" read as "dns, gcm" in the
// parentheses. An empty list would leave the parentheses empty.
std::string unsupportedFunctionsText(const std::string& name, const std::vector<std::string>& permissions)
{
    std::string joined;
    for (const auto& permission : permissions)
        joined += (joined.empty() ? "" : ", ") + permission;
    return formatL("« %@ » utilise des fonctions de Chrome que Linux ne fournit pas encore (%@) : elle risque de ne pas marcher entièrement.",
        { name, joined });
}

}
