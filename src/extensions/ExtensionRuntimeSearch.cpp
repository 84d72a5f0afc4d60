// chrome.search: a search with the browser's default engine, built as the
// address bar builds one, in the active tab (or the tab named), a new tab
// or a new window. It never lands in a private tab: a tab the extension
// cannot see is refused, and nothing opens while the browser is private.
#include "extensions/ExtensionRuntime.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionBrowserActions.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "storage/SettingsStore.h"

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::integerField;
using extensionCall::stringField;
using extensionCall::wrongType;

}

Url ExtensionRuntime::searchAddress(const std::string& text) const
{
    if (m_dependencies.searchAddress)
        return m_dependencies.searchAddress(text);
    return searchURL(SettingsStore::shared().searchEngine.get(), text);
}

void ExtensionRuntime::callSearch(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("search"))
        return reply(failure("The \"search\" permission is required."));
    if (api != "search.query")
        return reply(failure("chrome." + api + " is not supported by this browser."));
    const json& details = argument(arguments, 0);
    if (!details.is_object())
        return reply(wrongType(api, "queryInfo", "an object"));
    auto text = stringField(details, "text", api);
    if (!text)
        return reply(text.error());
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
    std::string where = disposition->value_or("CURRENT_TAB");
    if (where != "CURRENT_TAB" && where != "NEW_TAB" && where != "NEW_WINDOW")
        return reply(wrongType(api, "disposition", "\"CURRENT_TAB\", \"NEW_TAB\" or \"NEW_WINDOW\""));
    if ((*text)->empty())
        return reply(failure("Empty text parameter."));
    if (browser().privateMode.get())
        return reply(failure("No search is opened while the browser is in private mode."));

    Url address = searchAddress(**text);
    ExtensionTabSync& sync = tabSync();
    sync.syncTabs();
    if (where == "CURRENT_TAB") {
        // Only a tab presented to extensions (never a private or ghost one).
        auto tab = *tabID ? sync.tabWithIdentifier(**tabID) : sync.activeTab();
        if (!tab)
            return reply(failure(*tabID ? "No tab with id: " + std::to_string(**tabID) + "." : "No active tab."));
        tab->load(address);
        return reply(json());
    }
    if (where == "NEW_TAB") {
        ExtensionBrowserActions::openNewTab(sync, { address, true }, [this] { activateApplication(); }, [reply](ZelthExtTab*) { reply(json()); });
        return;
    }
    ExtensionBrowserActions::NewWindow request;
    request.tabURLs.push_back(address);
    request.shouldBeFocused = true;
    ExtensionBrowserActions::openNewWindow(sync, request, [this] { activateApplication(); }, [reply](ZelthExtWindow&) { reply(json()); });
}

}
