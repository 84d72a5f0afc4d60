/*
 * Builds the JSON objects that describe tabs and the window to an extension, and filters them for
 * a query. chromeTab and chromeTabs both go through tabObject, which asks mayRead before it adds
 * an address or a title. chromeWindow can embed the same list. queryTabs builds the full list
 * first and tests the finished objects, so a filter can see no more of a tab than the extension
 * itself would get.
 */
#include "extensions/ChromeTabs.h"

#include "extensions/MatchPattern.h"

namespace vantrel {

namespace {

using nlohmann::json;

json tabObject(ExtensionTabSync& sync, ZelthExtTab& adapter, int index, const std::shared_ptr<BrowserTab>& active, const TabReadAccess& mayRead)
{
    // The adapter may have no tab behind it any more. Each flag then reads false and the status
    // "complete". Testing `active` too keeps two null pointers from passing as the active tab.
    auto tab = adapter.tab();
    auto frame = sync.windowFrame();
    json object = {
        { "id", adapter.identifier() },
        { "index", index },
        { "windowId", ZelthExtWindow::identifier },
        { "active", tab && active && tab == active },
        { "highlighted", adapter.isSelected(sync.store()) },
        { "selected", adapter.isSelected(sync.store()) },
        { "pinned", false },
        { "incognito", false },
        { "discarded", tab && tab->isSuspended.get() },
        { "autoDiscardable", true },
        { "audible", tab && tab->isPlayingMedia.get() },
        { "mutedInfo", { { "muted", tab && tab->isMuted.get() } } },
        { "status", tab && tab->isLoading.get() ? "loading" : "complete" },
        { "groupId", -1 },
        { "width", frame.width },
        { "height", frame.height },
    };
    // A parent that is gone leaves the key out instead of naming a dead tab.
    if (auto parent = tab ? tab->parent.lock() : nullptr)
        object["openerTabId"] = sync.identifierOf(parent->id);
    // An empty mayRead counts as a refusal. Refused values are left out, not set to null, and
    // queryTabs relies on their absence.
    if (mayRead && mayRead(adapter)) {
        if (auto url = adapter.url())
            object["url"] = url->absoluteString();
        if (auto title = adapter.title())
            object["title"] = *title;
    }
    return object;
}

bool stringMatches(const json& filter, const std::function<bool(const std::string&)>& test)
{
    // A filter value is one text or a list in which one match is enough. Entries that are not
    // texts are passed over, and an empty list matches nothing.
    if (filter.is_string())
        return test(filter.get<std::string>());
    if (filter.is_array()) {
        for (const auto& entry : filter) {
            if (entry.is_string() && test(entry.get<std::string>()))
                return true;
        }
    }
    return false;
}

}

json chromeTab(ExtensionTabSync& sync, ZelthExtTab& tab, const TabReadAccess& mayRead)
{
    // Stays 0 when the tab is not among the presented ones.
    int index = 0;
    auto presented = sync.presentedTabs();
    for (size_t position = 0; position < presented.size(); ++position) {
        if (presented[position]->id == tab.tabID()) {
            index = static_cast<int>(position);
            break;
        }
    }
    return tabObject(sync, tab, index, sync.activeTab(), mayRead);
}

json chromeTabs(ExtensionTabSync& sync, const TabReadAccess& mayRead)
{
    json list = json::array();
    // Read once, so that one list is judged against one active tab.
    auto active = sync.activeTab();
    int index = 0;
    for (const auto& tab : sync.presentedTabs())
        list.push_back(tabObject(sync, sync.extTab(tab), index++, active, mayRead));
    return list;
}

json chromeWindow(ExtensionTabSync& sync, bool focused, bool withTabs, const TabReadAccess& mayRead)
{
    auto frame = sync.windowFrame();
    json window = {
        { "id", ZelthExtWindow::identifier },
        { "focused", focused },
        { "top", frame.y },
        { "left", frame.x },
        { "width", frame.width },
        { "height", frame.height },
        { "incognito", ZelthExtWindow::isPrivate() },
        { "type", ZelthExtWindow::windowType() },
        { "state", ZelthExtWindow::windowState() },
        { "alwaysOnTop", false },
    };
    if (withTabs)
        window["tabs"] = chromeTabs(sync, mayRead);
    return window;
}

json queryTabs(ExtensionTabSync& sync, const json& filter, const TabReadAccess& mayRead)
{
    json all = chromeTabs(sync, mayRead);
    // Without a filter object every presented tab is returned.
    if (!filter.is_object())
        return all;
    json found = json::array();
    for (const auto& tab : all) {
        // The keys are joined by "and", and the first failure ends the test. A null value or an
        // unknown key restricts nothing, while a value of the wrong type matches no tab.
        // {"pinned": true} finds none, since tabObject writes false for each tab.
        bool keep = true;
        for (const auto& [key, wanted] : filter.items()) {
            if (wanted.is_null())
                continue;
            if (key == "active" || key == "highlighted" || key == "selected" || key == "pinned" || key == "audible" || key == "discarded") {
                keep = wanted.is_boolean() && tab.value(key, false) == wanted.get<bool>();
            } else if (key == "currentWindow" || key == "lastFocusedWindow") {
                // The browser is one window, always the current one.
                keep = wanted.is_boolean() && wanted.get<bool>();
            } else if (key == "windowId") {
                keep = wanted.is_number_integer() && (wanted.get<int>() == ZelthExtWindow::identifier || wanted.get<int>() == -2);
            } else if (key == "index") {
                keep = wanted.is_number_integer() && tab.value("index", -1) == wanted.get<int>();
            } else if (key == "status") {
                keep = wanted.is_string() && tab.value("status", std::string()) == wanted.get<std::string>();
            } else if (key == "muted") {
                keep = wanted.is_boolean() && tab["mutedInfo"].value("muted", false) == wanted.get<bool>();
            } else if (key == "url") {
                std::string address = tab.value("url", std::string());
                keep = !address.empty() && stringMatches(wanted, [&](const std::string& text) {
                    // A pattern that does not parse matches nothing.
                    auto pattern = MatchPattern::parse(text);
                    return pattern && pattern->matches(address);
                });
            } else if (key == "title") {
                std::string title = tab.value("title", std::string());
                // value() gives an empty text for a missing title as well as an empty one;
                // contains() tells an unreadable title from an empty one.
                keep = tab.contains("title") && stringMatches(wanted, [&](const std::string& glob) { return globMatches(glob, title); });
            } else if (key == "windowType") {
                keep = wanted == "normal";
            }
            if (!keep)
                break;
        }
        if (keep)
            found.push_back(tab);
    }
    return found;
}

}
