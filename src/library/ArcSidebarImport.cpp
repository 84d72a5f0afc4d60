/*
 * Reads a sidebar JSON file and rebuilds its spaces as workspaces in the browser store.
 * importArcSpaces checks and parses the file, then for each container indexes the items by id,
 * imports the top apps as favorites and hands the pinned item's children of each space to
 * SpaceBuilder, which follows the ids down into tabs and folders. The index holds pointers into
 * the parsed JSON, so that document must stay alive and unchanged for the whole import. Malformed
 * parts are skipped one by one, and the rest is still imported.
 */
#include "library/ArcSidebarImport.h"

#include "browser/BrowserStore.h"
#include "browser/SpaceIcon.h"
#include "library/ImportReaders.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "storage/StoredLimits.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <unordered_map>

namespace vantrel::BrowserImporter {

namespace {

using Json = nlohmann::json;

// Gives a pointer into `object`, valid only as long as it is, or null when `object` is no object
// or lacks the key. text and array build on it, so a wrong type reads like a missing key.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const std::string* text(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

const Json* array(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    return value && value->is_array() ? value : nullptr;
}

// The item's "childrenIds" when it is a non-empty array of texts.
std::optional<std::vector<std::string>> childIDs(const Json& item)
{
    const Json* list = array(item, "childrenIds");
    if (!list || list->empty())
        return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& entry : *list) {
        // One entry that is no text voids the whole list: ["a", 3] gives none, not ["a"].
        if (!entry.is_string())
            return std::nullopt;
        ids.push_back(entry.get<std::string>());
    }
    return ids;
}

struct TabInfo {
    std::string title;
    Url url;
};

// The address and title of a tab item; none for anything else.
std::optional<TabInfo> arcTabInfo(const Json& item)
{
    const Json* data = member(item, "data");
    const Json* tab = data ? member(*data, "tab") : nullptr;
    const std::string* saved = tab ? text(*tab, "savedURL") : nullptr;
    // Past this test `tab` is known to be set, which the savedTitle lookup below relies on.
    if (!saved)
        return std::nullopt;
    auto url = importableAddress(*saved);
    if (!url)
        return std::nullopt;
    std::string title;
    // The first title present wins, even an empty one: "title": "" hides a savedTitle. The host
    // serves only when both are missing.
    if (const std::string* own = text(item, "title"))
        title = *own;
    else if (const std::string* savedTitle = text(*tab, "savedTitle"))
        title = *savedTitle;
    else if (url->host())
        title = *url->host();
    return TabInfo { storableText(title, StoredLimits::title), std::move(*url) };
}

// Grows the tree of one workspace from item ids, parents before children. It keeps references
// only, so the index, the set of placed ids and the tab count must outlive it. The caller shares
// one set among the spaces of a container, so an item goes to the first space that reaches it.
class SpaceBuilder {
public:
    SpaceBuilder(BrowserStore& browser, const std::unordered_map<std::string, const Json*>& items, std::set<std::string>& placed, int& tabs)
        : m_browser(browser)
        , m_items(items)
        , m_placed(placed)
        , m_tabs(tabs)
    {
    }

    // Adds the item (a tab, or a folder with what is under it) under
    // `parent`, or at the top of `workspace`.
    void add(const std::string& id, const std::shared_ptr<BrowserTab>& parent, Workspace& workspace, size_t depth)
    {
        // An item met again (a loop in the file, or one listed twice, even
        // by another space) and folders nested past any real sidebar's
        // depth are passed over.
        if (depth > maximumNesting || !m_placed.insert(id).second)
            return;
        auto found = m_items.find(id);
        if (found == m_items.end())
            return;
        const Json& item = *found->second;
        // The address is tested before the children, so an item with both becomes a tab and its
        // children are not followed.
        if (auto info = arcTabInfo(item)) {
            auto tab = BrowserTab::create({ .url = info->url, .title = info->title, .createdAt = m_browser.currentTime() });
            attach(tab, parent, workspace);
            ++m_tabs;
            return;
        }
        auto children = childIDs(item);
        if (!children)
            return;
        const std::string* title = text(item, "title");
        auto folder = BrowserTab::create({ .title = title ? storableText(*title, StoredLimits::title) : std::string(L("Dossier")),
            .internalPage = InternalPage::thread,
            .createdAt = m_browser.currentTime() });
        folder->isFolder.set(true);
        // The folder is attached before its children are tried, so it stays, empty, when none of
        // them can be imported.
        attach(folder, parent, workspace);
        for (const auto& child : *children)
            add(child, folder, workspace, depth + 1);
    }

private:
    void attach(const std::shared_ptr<BrowserTab>& tab, const std::shared_ptr<BrowserTab>& parent, Workspace& workspace)
    {
        tab->store = m_browser.weakHandle();
        if (parent) {
            tab->parent = parent;
            parent->children.modify([&](auto& list) { list.push_back(tab); });
        } else {
            workspace.tabs.modify([&](auto& list) { list.push_back(tab); });
        }
    }

    BrowserStore& m_browser;
    // The pointers lead into the JSON parsed by importArcSpaces.
    const std::unordered_map<std::string, const Json*>& m_items;
    std::set<std::string>& m_placed;
    int& m_tabs;
};

}

bool hasArcSidebar(const SourcePlaces& places)
{
    return places.arcSidebar && fileExists(*places.arcSidebar);
}

ArcImportCounts importArcSpaces(const SourcePlaces& places)
{
    if (!places.arcSidebar)
        return {};
    return importArcSpaces(BrowserStore::shared(), *places.arcSidebar);
}

ArcImportCounts importArcSpaces(BrowserStore& browser, const std::string& sidebarFile)
{
    // The size is bounded while reading and the nesting measured on the raw text, so a file too
    // large or too deep never reaches the parser.
    auto contents = readWholeFile(sidebarFile, maximumBookmarksFileBytes);
    if (!contents || jsonNesting(*contents, maximumNesting) > maximumNesting)
        return {};
    // With the last argument false, malformed text gives a discarded value and no exception.
    Json parsed = Json::parse(contents->begin(), contents->end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return {};
    const Json* sidebar = member(parsed, "sidebar");
    const Json* containers = sidebar ? array(*sidebar, "containers") : nullptr;
    if (!containers)
        return {};

    ArcImportCounts counts;
    // Starts with the names of the existing spaces and grows with each import, so of two spaces
    // with the same title in the file only the first is taken.
    std::set<std::string> names;
    for (const auto& space : browser.workspaces.get())
        names.insert(space->name.get());

    for (const auto& container : *containers) {
        if (!container.is_object() || container.empty())
            continue;
        const Json* spaces = array(container, "spaces");
        const Json* itemList = array(container, "items");
        if (!spaces || !itemList)
            continue;
        // Index and placed ids start anew for each container, so ids are resolved only within
        // their own container.
        std::unordered_map<std::string, const Json*> items;
        std::set<std::string> placed;
        for (const auto& item : *itemList) {
            if (!item.is_object() || item.empty())
                continue;
            // When an id occurs twice, the later item replaces the earlier one.
            if (const std::string* id = text(item, "id"))
                items[*id] = &item;
        }

        // Only direct children with an importable address become favorites; folders are not
        // opened. These ids are not marked as placed, so a top app can still appear in a space.
        if (const Json* topApps = array(container, "topAppsContainerIDs")) {
            for (const auto& entry : *topApps) {
                if (!entry.is_string())
                    continue;
                auto found = items.find(entry.get<std::string>());
                if (found == items.end())
                    continue;
                auto children = childIDs(*found->second);
                if (!children)
                    continue;
                for (const auto& childID : *children) {
                    auto child = items.find(childID);
                    if (child == items.end())
                        continue;
                    if (auto info = arcTabInfo(*child->second))
                        counts.favorites += browser.importFavorites({ Favorite { Uuid::random(), info->title, info->url } });
                }
            }
        }

        for (const auto& space : *spaces) {
            if (!space.is_object() || space.empty())
                continue;
            const Json* containerIDs = array(space, "containerIDs");
            if (!containerIDs)
                continue;
            std::vector<std::string> ids;
            for (const auto& entry : *containerIDs) {
                if (entry.is_string())
                    ids.push_back(entry.get<std::string>());
            }
            // The list is flat, and the id right after the word "pinned" names the pinned item:
            // ["pinned", "A", "unpinned", "B"] gives A. A "pinned" at the very end has no id after
            // it, and the space is skipped.
            auto pinned = std::find(ids.begin(), ids.end(), "pinned");
            if (pinned == ids.end() || pinned + 1 == ids.end())
                continue;
            auto pinnedItem = items.find(*(pinned + 1));
            if (pinnedItem == items.end())
                continue;
            const std::string* title = text(space, "title");
            // The name is shortened to its storable form before the comparison, so it is matched
            // as it would be stored. An empty title counts as missing.
            std::string name = title && !title->empty() ? storableText(*title, StoredLimits::name) : std::string(L(untitledArcSpace));
            if (names.contains(name))
                continue;
            // The first imported space takes symbol 2, the next 3, and from the fourteenth on all
            // take 15, so the table needs at least 16 entries. Skipped spaces do not advance the
            // index.
            auto icon = stockSpaceSymbols[static_cast<size_t>(std::min(counts.spaces + 2, 15))];
            auto workspace = Workspace::create(Uuid::random(), name, std::string(icon));
            SpaceBuilder builder(browser, items, placed, counts.tabs);
            // The pinned item itself makes no folder: its children go to the top of the workspace,
            // at depth 1.
            for (const auto& child : childIDs(*pinnedItem->second).value_or(std::vector<std::string>()))
                builder.add(child, nullptr, *workspace, 1);
            // Nothing was attached, so no tab was counted either. Leaving before the name is
            // recorded lets a later space of that name still be imported.
            if (workspace->tabs.get().empty())
                continue;
            names.insert(name);
            browser.appendWorkspace(workspace);
            ++counts.spaces;
        }
    }
    browser.scheduleSessionSave();
    return counts;
}

}
