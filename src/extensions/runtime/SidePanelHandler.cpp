/*
 * Keeps each extension's side panel options and opens or closes its panel through the core.
 * extensionLoaded() fills the window-wide options from the manifest and then the stored file, and
 * save() writes them back after a change. Options for single tabs live only in sidePanelTabs and
 * override the window-wide ones field by field. Paired functions share one routine with a flag:
 * options() for reading and setting, openOrClose() for opening and closing.
 */
#include "extensions/runtime/SidePanelHandler.h"

#include "browser/BrowserTab.h"
#include "extensions/ExtensionResources.h"
#include "extensions/ZelthExtTab.h"
#include "extensions/runtime/HandlerTerms.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace vantrel {

using namespace handlerTerms;

namespace {

constexpr const char* sidePanelFile = "side-panel.json";
constexpr const char* gestureRequired = "`sidePanel.open()` may only be called in response to a user gesture.";

}

std::vector<NamespaceHandler::Row> SidePanelHandler::functions()
{
    return {
        row("sidePanel.setOptions", this, &SidePanelHandler::setOptions),
        row("sidePanel.getOptions", this, &SidePanelHandler::getOptions),
        row("sidePanel.setPanelBehavior", this, &SidePanelHandler::setPanelBehavior),
        row("sidePanel.getPanelBehavior", this, &SidePanelHandler::getPanelBehavior),
        row("sidePanel.getLayout", this, &SidePanelHandler::getLayout),
        row("sidePanel.open", this, &SidePanelHandler::open),
        row("sidePanel.close", this, &SidePanelHandler::close),
    };
}

std::optional<Error> SidePanelHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("sidePanel"))
        return failure("The \"sidePanel\" permission is required.");
    return std::nullopt;
}

void SidePanelHandler::extensionLoaded(Loaded& loaded)
{
    // The manifest's page comes first as the default, so a valid stored path read below takes its
    // place. A missing or unreadable stored file leaves this default standing.
    if (loaded.manifest.sidePanelPath && isOwnPagePath(*loaded.manifest.sidePanelPath))
        loaded.sidePanelPath = loaded.manifest.sidePanelPath;
    auto stored = readStoredJSON(joinPath(loaded.dataFolder, sidePanelFile), json::value_t::object, StoredRecordBytes::sidePanel);
    if (!stored)
        return;
    if (const json& behavior = member(*stored, "openPanelOnActionClick"); behavior.is_boolean())
        loaded.openPanelOnActionClick = behavior.get<bool>();
    if (const json& enabled = member(*stored, "enabled"); enabled.is_boolean())
        loaded.sidePanelEnabled = enabled.get<bool>();
    // The stored path is held to the same test as one passed to setOptions. If it fails, the
    // manifest's page stays, and the other stored fields still count.
    if (const json& path = member(*stored, "path"); path.is_string() && isOwnPagePath(path.get<std::string>()))
        loaded.sidePanelPath = path.get<std::string>();
}

void SidePanelHandler::save(const Loaded& loaded)
{
    // Only window-wide values are written, so options set for a tab do not outlast the loaded
    // extension. The path is left out when there is none.
    json state = { { "openPanelOnActionClick", loaded.openPanelOnActionClick }, { "enabled", loaded.sidePanelEnabled } };
    if (loaded.sidePanelPath)
        state["path"] = *loaded.sidePanelPath;
    writeStoredJSON(loaded.dataFolder, sidePanelFile, state);
}

void SidePanelHandler::setOptions(const ExtensionCall& call, Reply reply)
{
    options(call, true, std::move(reply));
}

void SidePanelHandler::getOptions(const ExtensionCall& call, Reply reply)
{
    options(call, false, std::move(reply));
}

void SidePanelHandler::options(const ExtensionCall& call, bool setting, Reply reply)
{
    Loaded& loaded = call.extension;
    const std::string& api = call.api;
    const json& details = call.argument(0);
    if (!details.is_null() && !details.is_object())
        return reply(failure("Error in invocation of " + api + ": the options must be an object."));
    auto tabID = integerField(details, "tabId", api);
    if (!tabID)
        return reply(tabID.error());
    std::shared_ptr<BrowserTab> tab;
    // The tab is optional: without a tabId the call concerns the window-wide options, but an id
    // that matches no tab is an error and does not fall back to them.
    if (*tabID) {
        tab = core().tabSync().tabWithIdentifier(**tabID);
        if (!tab)
            return reply(failure("No tab with id: " + std::to_string(**tabID) + "."));
    }
    if (!setting) {
        json options = json::object();
        std::optional<std::string> path = loaded.sidePanelPath;
        bool enabled = loaded.sidePanelEnabled;
        if (tab) {
            if (auto own = loaded.sidePanelTabs.find(tab->id); own != loaded.sidePanelTabs.end()) {
                // Path and enabled fall back separately. If the window has "a.html" and true, and
                // the tab has set only enabled to false, the answer is "a.html" and false.
                path = own->second.path ? own->second.path : path;
                enabled = own->second.enabled.value_or(enabled);
            }
            options["tabId"] = **tabID;
        }
        options["enabled"] = enabled;
        if (path)
            options["path"] = *path;
        return reply(options);
    }
    auto path = stringField(details, "path", api);
    if (!path)
        return reply(path.error());
    auto enabled = booleanField(details, "enabled", api);
    if (!enabled)
        return reply(enabled.error());
    // The last check before anything is stored, so a call with one bad field changes none of the
    // options.
    if (*path && !isOwnPagePath(**path))
        return reply(failure("Invalid path: '" + **path + "'. The side panel shows a page of the extension only."));
    if (tab) {
        // Creates the tab's entry on first use. Fields missing from the call keep their earlier
        // value, or stay unset and follow the window-wide one. The key is the browser's own tab
        // id, not the integer the extension passed.
        auto& own = loaded.sidePanelTabs[tab->id];
        if (*path)
            own.path = **path;
        if (*enabled)
            own.enabled = **enabled;
    } else {
        if (*path)
            loaded.sidePanelPath = **path;
        if (*enabled)
            loaded.sidePanelEnabled = **enabled;
        save(loaded);
    }
    reply(json());
    // New options matter at once only if the panel on show belongs to this extension; another
    // extension's panel is left alone.
    if (core().sidePanelOpenFor() == loaded.record.id)
        core().updateSidePanel();
}

void SidePanelHandler::setPanelBehavior(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    const json& details = call.argument(0);
    if (!details.is_null() && !details.is_object())
        return reply(failure("Error in invocation of sidePanel.setPanelBehavior: the behavior must be an object."));
    auto open = booleanField(details, "openPanelOnActionClick", call.api);
    if (!open)
        return reply(open.error());
    // An absent field is accepted and changes nothing, so nothing is written either.
    if (*open) {
        loaded.openPanelOnActionClick = **open;
        save(loaded);
    }
    reply(json());
}

void SidePanelHandler::getPanelBehavior(const ExtensionCall& call, Reply reply)
{
    reply(json { { "openPanelOnActionClick", call.extension.openPanelOnActionClick } });
}

void SidePanelHandler::getLayout(const ExtensionCall&, Reply reply)
{
    reply(json { { "side", "right" } });
}

void SidePanelHandler::open(const ExtensionCall& call, Reply reply)
{
    openOrClose(call, true, std::move(reply));
}

void SidePanelHandler::close(const ExtensionCall& call, Reply reply)
{
    openOrClose(call, false, std::move(reply));
}

void SidePanelHandler::openOrClose(const ExtensionCall& call, bool opening, Reply reply)
{
    Loaded& loaded = call.extension;
    const std::string& api = call.api;
    const std::string& id = loaded.record.id;
    const json& details = call.argument(0);
    if (!details.is_object())
        return reply(failure("Error in invocation of " + api + ": the options must be an object."));
    auto tabID = integerField(details, "tabId", api);
    if (!tabID)
        return reply(tabID.error());
    auto windowID = integerField(details, "windowId", api);
    if (!windowID)
        return reply(windowID.error());
    // Guarantees that windowID holds a value whenever tab is null, which the error texts further
    // down rely on when they read it.
    if (!*tabID && !*windowID)
        return reply(failure("At least one of `tabId` and `windowId` must be provided"));
    std::shared_ptr<BrowserTab> tab;
    if (*tabID) {
        tab = core().tabSync().tabWithIdentifier(**tabID);
        if (!tab)
            return reply(failure("No tab with id: " + std::to_string(**tabID) + "."));
    }
    // The browser is one window for extensions (-2 is "the current one").
    if (*windowID && **windowID != ZelthExtWindow::identifier && **windowID != -2)
        return reply(failure("No window with id: " + std::to_string(**windowID) + "."));
    // Closing needs no gesture, but the open panel must be this extension's own. The core is given
    // only the extension's id: a tabId here must name an existing tab and chooses the wording of
    // the error, no more.
    if (!opening) {
        if (core().sidePanelOpenFor() != id)
            return reply(failure("No active side panel for " + (tab ? "tabId: " + std::to_string(**tabID) : "windowId: " + std::to_string(**windowID))));
        core().hideSidePanel(id);
        return reply(json());
    }
    const std::string& gestureKey = call.caller.gesture;
    // The key the call carries must still be in the extension's list of gestures. An empty key is
    // refused before the search, so a call without a gesture cannot match.
    bool gesture = !gestureKey.empty() && std::find(loaded.gestures.begin(), loaded.gestures.end(), gestureKey) != loaded.gestures.end();
    if (!gesture)
        return reply(failure(gestureRequired));
    // One opening per gesture.
    std::erase(loaded.gestures, gestureKey);
    // The gesture is already used up at this point, so an opening refused here for want of a page
    // needs a fresh gesture to try again.
    if (!core().sidePanelPageFor(loaded, tab.get()))
        return reply(failure("No active side panel for " + (tab ? "tabId: " + std::to_string(**tabID) : "windowId: " + std::to_string(**windowID))));
    // Set only when the named tab has a page of its own. A tab that overrides just enabled, or a
    // call with only a windowId, leaves it empty.
    std::optional<Uuid> only;
    if (tab) {
        auto own = loaded.sidePanelTabs.find(tab->id);
        if (own != loaded.sidePanelTabs.end() && own->second.path)
            only = tab->id;
    }
    core().showSidePanel(id, only);
    reply(json());
}

}
