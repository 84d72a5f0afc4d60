/*
 * Checks a search request, turns its text into an address and loads that address in an existing
 * tab, a new tab or a new window. query() settles every argument and the private mode before it
 * builds the address, so a refused call opens nothing. New tabs and windows answer through a
 * callback, a load in an existing tab at once.
 */
#include "extensions/runtime/SearchHandler.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionBrowserActions.h"
#include "extensions/runtime/HandlerTerms.h"
#include "storage/SettingsStore.h"

namespace vantrel {

using namespace handlerTerms;

std::vector<NamespaceHandler::Row> SearchHandler::functions()
{
    return { row("search.query", this, &SearchHandler::query) };
}

std::optional<Error> SearchHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("search"))
        return failure("The \"search\" permission is required.");
    return std::nullopt;
}

Url SearchHandler::searchAddress(const std::string& text) const
{
    // A function supplied through the core's dependencies takes precedence; the engine in the
    // shared settings is read only without one.
    if (core().dependencies().searchAddress)
        return core().dependencies().searchAddress(text);
    return searchURL(SettingsStore::shared().searchEngine.get(), text);
}

void SearchHandler::query(const ExtensionCall& call, Reply reply)
{
    const std::string& api = call.api;
    const json& details = call.argument(0);
    if (!details.is_object())
        return reply(wrongType(api, "queryInfo", "an object"));
    auto text = stringField(details, "text", api);
    if (!text)
        return reply(text.error());
    // An absent text and an empty one are separate errors: this catches the missing field, the
    // check further down catches "".
    if (!*text)
        return reply(failure("Error in invocation of search.query: 'text' is required."));
    auto disposition = stringField(details, "disposition", api);
    if (!disposition)
        return reply(disposition.error());
    auto tabID = integerField(details, "tabId", api);
    if (!tabID)
        return reply(tabID.error());
    if (*disposition && *tabID)
        return reply(failure("Cannot set both 'disposition' and 'tabId'."));
    // A call with only a tabId also lands here: { text: "cats", tabId: 7 } has no disposition,
    // becomes "CURRENT_TAB" and loads in tab 7.
    std::string where = disposition->value_or("CURRENT_TAB");
    if (where != "CURRENT_TAB" && where != "NEW_TAB" && where != "NEW_WINDOW")
        return reply(wrongType(api, "disposition", "\"CURRENT_TAB\", \"NEW_TAB\" or \"NEW_WINDOW\""));
    if ((*text)->empty())
        return reply(failure("Empty text parameter."));
    if (core().browser().privateMode.get())
        return reply(failure("No search is opened while the browser is in private mode."));

    Url address = searchAddress(**text);
    ExtensionTabSync& sync = core().tabSync();
    // Brings the extension's view of the tabs up to date before an id or the active tab is looked
    // up in it.
    sync.syncTabs();
    // A plain pointer for the callbacks below to copy, so that they hold neither this handler nor
    // a reference to a local.
    ExtensionCore* core = &this->core();
    if (where == "CURRENT_TAB") {
        // Only a tab presented to extensions (never a private or ghost one).
        auto tab = *tabID ? sync.tabWithIdentifier(**tabID) : sync.activeTab();
        if (!tab)
            return reply(failure(*tabID ? "No tab with id: " + std::to_string(**tabID) + "." : "No active tab."));
        tab->load(address);
        return reply(json());
    }
    if (where == "NEW_TAB") {
        ExtensionBrowserActions::openNewTab(sync, { address, true }, [core] { core->activateApplication(); }, [reply](ZelthExtTab*) { reply(json()); });
        return;
    }
    ExtensionBrowserActions::NewWindow request;
    request.tabURLs.push_back(address);
    request.shouldBeFocused = true;
    ExtensionBrowserActions::openNewWindow(sync, request, [core] { core->activateApplication(); }, [reply](ZelthExtWindow&) { reply(json()); });
}

}
