// What the runtime reads from an installed extension's "manifest.json": its
// background, content scripts, action, options page, icons, permissions and
// the resources pages may load. Read once per load; the raw manifest is kept
// for chrome.runtime.getManifest(). GTK-free.
#pragma once

#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct ContentScript {
    enum class RunAt { documentStart, documentEnd, documentIdle };

    std::vector<std::string> matches;
    std::vector<std::string> excludeMatches;
    std::vector<std::string> includeGlobs;
    std::vector<std::string> excludeGlobs;
    // Paths inside the extension's folder, in manifest order.
    std::vector<std::string> js;
    std::vector<std::string> css;
    RunAt runAt { RunAt::documentIdle };
    bool allFrames { false };
};

struct WebAccessibleResources {
    // Path globs inside the extension ("images/*", "page.html").
    std::vector<std::string> resources;
    // The pages that may load them; empty means every page (the older form).
    std::vector<std::string> matches;
};

// One static ruleset of "declarative_net_request.rule_resources".
struct NetRuleset {
    std::string id;
    std::string path;
    bool enabled { false };
};

// One entry of the manifest's "commands": its name (the key; the names
// "_execute_action", "_execute_browser_action" and "_execute_page_action"
// run the action), its description as written (perhaps "__MSG_…__") and
// the key suggested for this system ("linux", else "default"), as written
// ("Ctrl+Shift+Y").
struct ExtensionCommand {
    std::string name;
    std::string description;
    std::optional<std::string> suggestedKey;
};

struct ExtensionManifest {
    int manifestVersion { 2 };
    std::string name;
    std::string version;
    std::string defaultLocale;

    // The background: a page, a list of scripts, or a service worker run as
    // a script of a page.
    std::optional<std::string> backgroundPage;
    std::vector<std::string> backgroundScripts;
    bool backgroundIsModule { false };
    // The background is a service worker (the last background script), run
    // as a script of a page with the worker's globals.
    bool backgroundIsServiceWorker { false };

    std::vector<ContentScript> contentScripts;

    // "action" (version 3), "browser_action" or "page_action" (version 2).
    bool hasAction { false };
    std::optional<std::string> defaultPopup;
    std::optional<std::string> defaultTitle;
    // Icon paths by their size in pixels.
    std::map<int, std::string> icons;
    std::map<int, std::string> actionIcons;

    // "commands", by name.
    std::vector<ExtensionCommand> commands;

    // "options_ui.page", else "options_page".
    std::optional<std::string> optionsPage;
    // "side_panel.default_path": the page of the extension's side panel.
    std::optional<std::string> sidePanelPath;

    // As listed: "permissions" and "optional_permissions" (API names and,
    // before version 3, site patterns), then the version 3 site lists.
    std::vector<std::string> permissions;
    std::vector<std::string> optionalPermissions;
    std::vector<std::string> hostPermissions;
    std::vector<std::string> optionalHostPermissions;

    std::vector<WebAccessibleResources> webAccessibleResources;
    // The static network rulesets, in manifest order (ids unique).
    std::vector<NetRuleset> netRulesets;
    // The policy of the extension's own pages.
    std::string contentSecurityPolicy;

    nlohmann::json raw;

    // API permissions only (site patterns left out), required then optional.
    std::vector<std::string> apiPermissions() const;
    std::vector<std::string> optionalApiPermissions() const;
    // The sites the install confirmed: the site entries of "permissions",
    // "host_permissions" and every content script's "matches".
    std::vector<std::string> requiredHostPatterns() const;
    // The sites the extension may ask for later.
    std::vector<std::string> optionalHostPatterns() const;

    // The icon path nearest to `size` pixels (a larger one on a tie), from
    // "icons", else from the action's icons.
    std::optional<std::string> iconNearest(int size) const;

    // Reads "manifest.json" of the folder. The error's message says, in
    // French, what is wrong.
    static Expected<ExtensionManifest> read(const std::string& folder);
    static Expected<ExtensionManifest> parse(const std::string& text);
};

// The policy given to extension pages when the manifest sets none.
inline constexpr const char* defaultExtensionPagePolicy = "script-src 'self'; object-src 'self';";

}
