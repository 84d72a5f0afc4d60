// chrome.bookmarks over the profile's bookmark store. The store keeps a flat
// list, each bookmark with the name of its folder; extensions see Chrome's
// tree: the root "0", the bar "1" (the folder "Barre des signets") and "2"
// (the other bookmarks: the browser's own, "Autres signets", and every other
// folder, as a folder of its own inside it). Bookmark ids are the store's;
// folder ids are numbers given by name for this run. The store keeps no
// empty folder: one an extension makes, or one the person emptied, lasts in
// memory until a bookmark lands in it or the run ends. Every change of the
// store, the person's too, reaches the extensions as bookmarks.onCreated,
// onChanged, onMoved and onRemoved.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "library/BookmarkStore.h"
#include "platform/Localize.h"
#include "platform/TextSearch.h"
#include "storage/StoredLimits.h"

#include <algorithm>
#include <functional>
#include <sstream>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;
using extensionCall::member;
using extensionCall::wrongType;

// The three ids that build puts in each tree. They name places of the tree, not entries of the
// store, so the calls that change something test for them before they touch the list.
constexpr const char* rootID = "0";
constexpr const char* barID = "1";
constexpr const char* otherID = "2";
constexpr const char* rootFolderError = "Can't modify the root bookmark folders.";
constexpr const char* notFoundError = "Can't find bookmark for id.";

// The localized text does two jobs: it is the title of node "1" and the value a bookmark's folder
// name is compared with, so both have to come from this one function.
std::string barFolder()
{
    return L("Barre des signets");
}

std::string otherFolder()
{
    return L("Autres signets");
}

// The folders that are "2" itself.
bool inOther(const std::string& folder)
{
    // Three spellings mean the same place: no folder name, the browser's own source name and the
    // localized title. All their bookmarks become direct children of "2", and none of these names
    // gets a folder node.
    return folder.empty() || folder == BookmarkStore::ownSource || folder == otherFolder();
}

// True for the nodes that can't be renamed, moved or removed. Search leaves them out of its
// answers, and bookmarksChanged doesn't take them for folders that lost their content.
bool isRootID(const std::string& id)
{
    return id == rootID || id == barID || id == otherID;
}

// Chrome's tree made from the flat list.
struct Tree {
    // One entry of the tree. Links are ids, not pointers, so a node is reached through Tree::find.
    // A folder has no url, and its title equals the store's folder name, which bookmarksChanged
    // relies on when it compares old titles with the folder names in the list.
    struct Node {
        std::string id;
        std::string parentID;
        // Position among the parent's children, folders and bookmarks counted together. It stays 0
        // until the last pass of build sets it.
        int index { 0 };
        std::string title;
        std::optional<std::string> url;
        // For a folder inside "2": the store's folder name.
        std::string folder;
        bool isFolder { false };
        // Child ids in display order. Each one must have an entry in nodes, because nodeJSON and
        // the walk in bookmarksChanged dereference the lookup without a test.
        std::vector<std::string> children;
    };
    // Sorted by id as text, so "10" comes before "2". Code that needs the visible order has to
    // follow children instead of iterating over this map.
    std::map<std::string, Node> nodes;
    // The store's folder name that each folder id's bookmarks carry.
    const Node* find(const std::string& id) const
    {
        auto found = nodes.find(id);
        return found == nodes.end() ? nullptr : &found->second;
    }
};

struct BookmarkTreeBuilder {
    static Tree build(const std::vector<Bookmark>& list, BookmarkFolderState& library)
    {
        Tree tree;
        tree.nodes[rootID] = { rootID, "", 0, "", std::nullopt, "", true, { barID, otherID } };
        tree.nodes[barID] = { barID, rootID, 0, barFolder(), std::nullopt, barFolder(), true, {} };
        tree.nodes[otherID] = { otherID, rootID, 1, otherFolder(), std::nullopt, BookmarkStore::ownSource, true, {} };
        std::vector<std::string> folders;
        // Adds a folder under "2" once per name; later bookmarks of the same folder find it in the
        // list and return early.
        auto addFolder = [&](const std::string& name) {
            if (std::find(folders.begin(), folders.end(), name) != folders.end())
                return;
            folders.push_back(name);
            // The id is tied to the name and outlives the node: a folder that vanishes and comes
            // back under the same name gets its former id. The entry is empty only for a name not
            // seen before, and then the next number is taken.
            auto& id = library.ids[name];
            if (id.empty())
                id = std::to_string(library.next++);
            tree.nodes[id] = { id, otherID, 0, name, std::nullopt, name, true, {} };
            tree.nodes[otherID].children.push_back(id);
        };
        // Folders go in before any bookmark, so they lead the children of "2". place counts on
        // this order when it turns a child index into a list position.
        for (const auto& bookmark : list) {
            if (bookmark.folder != barFolder() && !inOther(bookmark.folder))
                addFolder(bookmark.folder);
        }
        // Remembered empty folders follow those that have bookmarks. A name found in both places
        // is added once.
        for (const auto& name : library.empty)
            addFolder(name);
        for (const auto& bookmark : list) {
            // The lookup in ids finds an entry here because the first loop has registered each
            // folder name outside the bar and "2".
            std::string parent = bookmark.folder == barFolder() ? barID : inOther(bookmark.folder) ? otherID : library.ids[bookmark.folder];
            std::string id = bookmark.id.text();
            tree.nodes[id] = { id, parent, 0, bookmark.title, bookmark.url.absoluteString(), "", false, {} };
            tree.nodes[parent].children.push_back(id);
        }
        // Indexes are set once all children are known. The lookup by child id adds no entry to the
        // map being iterated, since each child was stored as a node before it was listed.
        for (auto& [id, node] : tree.nodes) {
            int index = 0;
            for (const auto& child : node.children)
                tree.nodes[child].index = index++;
        }
        return tree;
    }
};

// Makes the JSON object an extension receives for a node. With withChildren it calls itself for
// the whole subtree; without it a folder has no "children" key at all, not an empty array. The
// root alone lacks parentId and index.
json nodeJSON(const Tree& tree, const Tree::Node& node, bool withChildren)
{
    json object = { { "id", node.id }, { "title", node.title }, { "syncing", false } };
    if (node.id != rootID) {
        object["parentId"] = node.parentID;
        object["index"] = node.index;
    }
    if (node.url)
        object["url"] = *node.url;
    if (node.id == barID)
        object["folderType"] = "bookmarks-bar";
    else if (node.id == otherID)
        object["folderType"] = "other";
    if (node.isFolder && withChildren) {
        json children = json::array();
        for (const auto& child : node.children)
            children.push_back(nodeJSON(tree, *tree.find(child), true));
        object["children"] = std::move(children);
    }
    return object;
}

// The store's folder name of a folder node.
std::string folderName(const Tree::Node& node)
{
    return node.folder;
}

// The list with `bookmark` placed as the `index`-th child of `parent` (at
// its end when absent or past it).
void place(std::vector<Bookmark>& list, const Tree& tree, const Tree::Node& parent, Bookmark bookmark, std::optional<int> index)
{
    // List positions of the bookmarks directly in the parent. Bookmarks of different folders may
    // be interleaved in the flat list, so a child index can't be used as a list index.
    std::vector<size_t> positions;
    for (size_t at = 0; at < list.size(); ++at) {
        bool inside = parent.id == otherID ? inOther(list[at].folder) : list[at].folder == parent.folder;
        if (inside)
            positions.push_back(at);
    }
    // In "2", the folders come before the bookmarks.
    int folders = parent.id == otherID ? static_cast<int>(std::count_if(parent.children.begin(), parent.children.end(), [&](const std::string& child) {
        return tree.find(child) && tree.find(child)->isFolder;
    }))
                                       : 0;
    // The index counts children, folders included, while positions holds bookmarks only. With 2
    // folders and 3 bookmarks in "2", index 3 gives 3 - 2 = 1, in front of the second bookmark;
    // index 1 gives -1, raised to 0, in front of the first.
    int wanted = index ? std::max(0, *index - folders) : static_cast<int>(positions.size());
    if (wanted < static_cast<int>(positions.size()))
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(positions[static_cast<size_t>(wanted)]), std::move(bookmark));
    else if (!positions.empty())
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(positions.back() + 1), std::move(bookmark));
    else
        list.push_back(std::move(bookmark));
}

// The store folder a bookmark gets in a parent folder node.
std::string folderFor(const Tree::Node& parent, const std::string& current)
{
    // A bookmark already in "2" keeps its spelling of the folder name, so moving it within "2"
    // doesn't rewrite that field. One coming from the bar or a subfolder gets the browser's own
    // name.
    if (parent.id == otherID)
        return inOther(current) ? current : std::string(BookmarkStore::ownSource);
    return parent.folder;
}

// Lowercases the query and splits it at whitespace. A blank query gives no words, which the search
// treats as no criterion.
std::vector<std::string> searchWords(const std::string& query)
{
    std::vector<std::string> words;
    std::istringstream stream(lowercasedForSearch(query));
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

// A folder name an extension may give: not empty, not one of the roots'.
std::optional<std::string> folderTitleError(const std::string& title)
{
    // Tested first because inOther is true for an empty name as well, and the answer would then
    // speak of a root folder's name.
    if (title.empty())
        return std::string("A bookmark folder needs a title in this browser.");
    // Bookmarks carrying such a name would be put in "1" or "2" by build, so a folder of its own
    // could not hold them.
    if (title == barFolder() || inOther(title))
        return std::string("This folder name is the name of a root bookmark folder.");
    return std::nullopt;
}

}

// Compares the tree of the last run, kept in library.bookmarkNodes, with the tree of the store as
// it is now, and sends the differences as events. Since the kept tree is then replaced, a second
// run without a change in between finds nothing to report. commit may therefore call it even if
// the store's signal already did.
void ExtensionRuntime::bookmarksChanged()
{
    BookmarkStore* store = m_dependencies.bookmarks ? m_dependencies.bookmarks() : nullptr;
    if (!store || !m_library)
        return;
    Library& library = *m_library;
    const auto& list = store->items.get();
    // A folder that lost its last bookmark stays (empty) unless it was
    // removed as a folder.
    std::set<std::string> present;
    for (const auto& bookmark : list)
        present.insert(bookmark.folder);
    // A folder in the old tree whose name no bookmark carries any more is remembered as empty,
    // before build reads that list. Names in removedFolders are left out; otherwise a folder just
    // removed or renamed would return as an empty one.
    for (const auto& [id, old] : library.bookmarkNodes) {
        if (old.isFolder && !isRootID(id) && !present.count(old.title) && !library.removedFolders.count(old.title)
            && std::find(library.folders.empty.begin(), library.folders.empty.end(), old.title) == library.folders.empty.end())
            library.folders.empty.push_back(old.title);
    }
    // A folder that has bookmarks again is no longer empty, and a removed one must go. The removal
    // marks count for this one run, so they are cleared next and the name can be used again.
    std::erase_if(library.folders.empty, [&](const std::string& name) { return present.count(name) || library.removedFolders.count(name); });
    library.removedFolders.clear();
    Tree tree = BookmarkTreeBuilder::build(list, library.folders);

    std::vector<std::pair<std::string, json>> events;
    for (const auto& [id, old] : library.bookmarkNodes) {
        if (tree.find(id))
            continue;
        // The removal of a folder stands for its content.
        if (!library.bookmarkNodes.count(old.parentID) || tree.find(old.parentID)) {
            json node = { { "id", id }, { "parentId", old.parentID }, { "index", old.index }, { "title", old.title }, { "syncing", false } };
            if (old.url)
                node["url"] = *old.url;
            // Index and parent are those of the old tree, as the node has no place in the new one.
            events.emplace_back("bookmarks.onRemoved", json::array({ id, { { "parentId", old.parentID }, { "index", old.index }, { "node", node } } }));
        }
    }
    // Made, changed and moved nodes, parents before children.
    std::function<void(const std::string&)> walk = [&](const std::string& id) {
        const auto& node = *tree.find(id);
        auto old = library.bookmarkNodes.find(id);
        if (old == library.bookmarkNodes.end()) {
            events.emplace_back("bookmarks.onCreated", json::array({ id, nodeJSON(tree, node, false) }));
        } else {
            if (old->second.title != node.title || old->second.url != node.url) {
                json change = { { "title", node.title } };
                if (node.url)
                    change["url"] = *node.url;
                events.emplace_back("bookmarks.onChanged", json::array({ id, change }));
            }
            // Being pushed along by a neighbour is not a move: an index that changed under the
            // same parent counts only if the bookmark was marked by bookmarks.move. Without that
            // mark, a move inside one folder would send nothing.
            if (old->second.parentID != node.parentID || library.movedBookmarks.count(id))
                events.emplace_back("bookmarks.onMoved", json::array({ id, { { "parentId", node.parentID }, { "index", node.index }, { "oldParentId", old->second.parentID }, { "oldIndex", old->second.index } } }));
        }
        for (const auto& child : node.children)
            walk(child);
    };
    walk(rootID);
    library.movedBookmarks.clear();
    // The new tree becomes the basis of the next comparison before anything is sent.
    library.bookmarkNodes.clear();
    for (const auto& [id, node] : tree.nodes)
        library.bookmarkNodes[id] = { node.parentID, node.index, node.title, node.url, node.isFolder };
    // Silence holds back the sending alone. The kept tree is already up to date, so changes made
    // while silent aren't reported later.
    if (!library.silent)
        dispatchToHolders("bookmarks", events);
}

// Answers one chrome.bookmarks call. Reads come from a tree built at the start. Writes change a
// copy of the store's list, or the folder state, and end in bookmarksChanged, so an extension's
// own changes send the same events as the person's.
void ExtensionRuntime::callBookmarks(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("bookmarks"))
        return reply(failure("The \"bookmarks\" permission is required."));
    // As in Chrome, only the extension's own pages reach it, never a
    // script it put in a tab.
    if (caller.kind == Caller::Kind::content)
        return reply(failure("chrome.bookmarks is not available to content scripts."));
    BookmarkStore* store = m_dependencies.bookmarks ? m_dependencies.bookmarks() : nullptr;
    if (!store)
        return reply(failure("chrome." + api + " is not available: the bookmarks are not open."));
    // Has to come before the next line, which dereferences m_library.
    watchLibrary();
    Library& library = *m_library;
    // The node and parent pointers used below point into this tree. It is not rebuilt during the
    // call, so they stay valid across commit but show the state before the change.
    Tree tree = BookmarkTreeBuilder::build(store->items.get(), library.folders);

    auto idArgument = [&](size_t index, const char* name) -> Expected<std::string> {
        const json& value = argument(arguments, index);
        if (!value.is_string())
            return wrongType(api, name, "a string");
        return value.get<std::string>();
    };
    // Writes the new list; the store's signal tells the extensions.
    auto commit = [&](std::vector<Bookmark> list) {
        store->setItems(std::move(list));
        store->save();
        // The list may be equal (a folder alone changed): the tree is told
        // anyway.
        bookmarksChanged();
    };
    // The answer after a change needs a fresh tree, because the one above has the old titles and
    // indexes. An id that is gone gives null.
    auto nodeNow = [&](const std::string& id) -> json {
        Tree after = BookmarkTreeBuilder::build(store->items.get(), library.folders);
        const auto* node = after.find(id);
        return node ? nodeJSON(after, *node, false) : json();
    };

    if (api == "bookmarks.getTree")
        return reply(json::array({ nodeJSON(tree, *tree.find(rootID), true) }));
    if (api == "bookmarks.getSubTree" || api == "bookmarks.getChildren") {
        auto id = idArgument(0, "id");
        if (!id)
            return reply(id.error());
        const auto* node = tree.find(*id);
        if (!node)
            return reply(failure(notFoundError));
        if (api == "bookmarks.getSubTree")
            return reply(json::array({ nodeJSON(tree, *node, true) }));
        // One level only: subfolders come without their children. The id of a bookmark isn't an
        // error and gives an empty array.
        json children = json::array();
        for (const auto& child : node->children)
            children.push_back(nodeJSON(tree, *tree.find(child), false));
        return reply(children);
    }
    if (api == "bookmarks.get") {
        const json& value = argument(arguments, 0);
        std::vector<std::string> ids;
        if (value.is_string()) {
            ids.push_back(value.get<std::string>());
        } else if (value.is_array() && !value.empty() && std::all_of(value.begin(), value.end(), [](const json& item) { return item.is_string(); })) {
            for (const auto& item : value)
                ids.push_back(item.get<std::string>());
        } else {
            return reply(wrongType(api, "idOrIdList", "a string or a non-empty array of strings"));
        }
        json nodes = json::array();
        // Answers in the order of the ids given. A single unknown id fails the whole call, with no
        // partial result.
        for (const auto& id : ids) {
            const auto* node = tree.find(id);
            if (!node)
                return reply(failure(notFoundError));
            nodes.push_back(nodeJSON(tree, *node, false));
        }
        return reply(nodes);
    }
    if (api == "bookmarks.getRecent") {
        const json& value = argument(arguments, 0);
        if (!value.is_number_integer())
            return reply(wrongType(api, "numberOfItems", "an integer"));
        if (value.get<int64_t>() < 1)
            return reply(failure("Error in invocation of bookmarks.getRecent: 'numberOfItems' must be at least 1."));
        // The cap is applied while the value is still 64 bits wide, before the conversion to
        // size_t.
        size_t count = static_cast<size_t>(std::min<int64_t>(value.get<int64_t>(), 100000));
        json nodes = json::array();
        const auto& list = store->items.get();
        // Reads the store's list from its end and skips folders, which have no entry there. The
        // order is that of the list; no date is looked at.
        for (auto bookmark = list.rbegin(); bookmark != list.rend() && nodes.size() < count; ++bookmark)
            nodes.push_back(nodeJSON(tree, *tree.find(bookmark->id.text()), false));
        return reply(nodes);
    }
    if (api == "bookmarks.search") {
        const json& value = argument(arguments, 0);
        std::vector<std::string> words;
        std::optional<std::string> url, title;
        if (value.is_string()) {
            words = searchWords(value.get<std::string>());
        } else if (value.is_object()) {
            // The fields narrow each other: a node must meet all those given. Words are looked for
            // as parts of the text, while url and title must match in full.
            for (const char* key : { "query", "url", "title" }) {
                auto field = extensionCall::stringField(value, key, api);
                if (!field)
                    return reply(field.error());
                if (!*field)
                    continue;
                if (std::string(key) == "query")
                    words = searchWords(**field);
                else if (std::string(key) == "url")
                    url = **field;
                else
                    title = **field;
            }
        } else {
            return reply(wrongType(api, "query", "a string or an object"));
        }
        if (url) {
            auto parsed = Url::parse(*url);
            if (!parsed)
                return reply(failure("Invalid URL."));
            // The tree holds addresses in the form absoluteString gives, so the wanted one is
            // brought to that form before the comparison.
            url = parsed->absoluteString();
        }
        json nodes = json::array();
        // Without a criterion, as with {} or a blank query, the loop takes nothing and the answer
        // is an empty array. An empty title does count as a criterion.
        bool anything = !words.empty() || url || title;
        for (const auto& [id, node] : tree.nodes) {
            (void)id;
            if (!anything || isRootID(node.id))
                continue;
            // A folder has no url and so never equals a wanted one; a search by address returns
            // bookmarks only.
            if (url && node.url != url)
                continue;
            if (title && node.title != *title)
                continue;
            // The line break keeps a word from matching across the end of the title and the start
            // of the address, since words are split at whitespace and can't contain one.
            std::string haystack = lowercasedForSearch(node.title + "\n" + node.url.value_or(""));
            if (!std::all_of(words.begin(), words.end(), [&](const std::string& word) { return haystack.find(word) != std::string::npos; }))
                continue;
            nodes.push_back(nodeJSON(tree, node, false));
        }
        return reply(nodes);
    }
    if (api == "bookmarks.create") {
        const json& details = argument(arguments, 0);
        if (!details.is_null() && !details.is_object())
            return reply(wrongType(api, "bookmark", "an object"));
        auto parentID = extensionCall::stringField(details, "parentId", api);
        auto index = extensionCall::integerField(details, "index", api);
        auto titleField = extensionCall::stringField(details, "title", api);
        auto urlField = extensionCall::stringField(details, "url", api);
        // Collects the errors of the four fields as pointers, null where the field is good, and
        // answers with the first in this order. After the loop all four can be dereferenced.
        for (const Error* error : { parentID ? nullptr : &parentID.error(), index ? nullptr : &index.error(), titleField ? nullptr : &titleField.error(), urlField ? nullptr : &urlField.error() }) {
            if (error)
                return reply(*error);
        }
        const auto* parent = tree.find(parentID->value_or(otherID));
        if (!parent || !parent->isFolder)
            return reply(failure("Can't find parent bookmark for id."));
        if (parent->id == rootID)
            return reply(failure(rootFolderError));
        // Only a negative index is refused. One past the end is accepted, and place puts the
        // bookmark behind the parent's last.
        if (*index && **index < 0)
            return reply(failure("Index out of bounds."));
        std::string title(cutToLimit(titleField->value_or(""), StoredLimits::title));
        // No url means a folder. The store has a single level of folder names, so "2" is the one
        // parent that can take it.
        if (!*urlField) {
            if (parent->id != otherID)
                return reply(failure("This browser keeps bookmark folders only inside \"" + otherFolder() + "\" (id \"2\")."));
            if (auto error = folderTitleError(title))
                return reply(failure(*error));
            // ids also remembers names whose folder is gone, so the name is taken only if its id
            // is in the present tree.
            if (library.folders.ids.count(title) && tree.find(library.folders.ids[title]))
                return reply(failure("A bookmark folder of this name already exists."));
            library.folders.empty.push_back(title);
            // Nothing in the store changes for an empty folder, so no signal can be expected from
            // it. This run gives the folder its id and sends onCreated; the next line needs that
            // id.
            bookmarksChanged();
            return reply(nodeNow(library.folders.ids[title]));
        }
        // An address over the limit is not parsed and gets the same answer as one that can't be
        // parsed.
        auto url = (*urlField)->size() <= StoredLimits::address ? Url::parse(**urlField) : std::nullopt;
        if (!url)
            return reply(failure("Invalid URL."));
        Bookmark bookmark { Uuid::random(), title, *url, folderFor(*parent, ""), BookmarkStore::ownSource };
        std::erase(library.folders.empty, bookmark.folder);
        std::string id = bookmark.id.text();
        auto list = store->items.get();
        place(list, tree, *parent, std::move(bookmark), *index);
        commit(std::move(list));
        return reply(nodeNow(id));
    }
    if (api == "bookmarks.update" || api == "bookmarks.move" || api == "bookmarks.remove" || api == "bookmarks.removeTree") {
        auto id = idArgument(0, "id");
        if (!id)
            return reply(id.error());
        if (api == "bookmarks.update" && !argument(arguments, 1).is_object())
            return reply(wrongType(api, "changes", "an object"));
        if (api == "bookmarks.move" && !argument(arguments, 1).is_object())
            return reply(wrongType(api, "destination", "an object"));
        const auto* node = tree.find(*id);
        if (!node)
            return reply(failure(notFoundError));
        if (isRootID(*id))
            return reply(failure(rootFolderError));
        // A copy, so an error returned further down leaves the store as it was.
        auto list = store->items.get();
        // For a folder's id this is list.end(), since folders have no entry in the list. The
        // folder branches below return before anything dereferences it.
        auto bookmark = std::find_if(list.begin(), list.end(), [&](const Bookmark& item) { return item.id.text() == *id; });

        if (api == "bookmarks.update") {
            const json& changes = argument(arguments, 1);
            if (!changes.is_object())
                return reply(wrongType(api, "changes", "an object"));
            auto titleField = extensionCall::stringField(changes, "title", api);
            auto urlField = extensionCall::stringField(changes, "url", api);
            if (!titleField)
                return reply(titleField.error());
            if (!urlField)
                return reply(urlField.error());
            if (node->isFolder) {
                if (*urlField)
                    return reply(failure("Can't set URL of a bookmark folder."));
                if (*titleField && **titleField != node->title) {
                    std::string title(cutToLimit(**titleField, StoredLimits::title));
                    if (auto error = folderTitleError(title))
                        return reply(failure(*error));
                    if (library.folders.ids.count(title) && tree.find(library.folders.ids[title]))
                        return reply(failure("A bookmark folder of this name already exists."));
                    std::string old = folderName(*node);
                    // The id passes to the new name. If "Work" with id "5" becomes "Jobs", build
                    // finds "5" under "Jobs", and the extensions get one onChanged for "5" instead
                    // of a removal and a creation. Its bookmarks keep their parent "5" and send no
                    // event.
                    library.folders.ids.erase(old);
                    library.folders.ids[title] = *id;
                    // The old name goes with the folder.
                    library.removedFolders.insert(old);
                    std::replace(library.folders.empty.begin(), library.folders.empty.end(), old, title);
                    // Folder membership is just the name in each bookmark, so renaming means
                    // rewriting it in all of them. One left out would bring the old folder back.
                    for (auto& item : list) {
                        if (item.folder == old)
                            item.folder = title;
                    }
                    commit(std::move(list));
                }
                return reply(nodeNow(*id));
            }
            if (*urlField) {
                auto url = (*urlField)->size() <= StoredLimits::address ? Url::parse(**urlField) : std::nullopt;
                if (!url)
                    return reply(failure("Invalid URL."));
                bookmark->url = *url;
            }
            if (*titleField)
                bookmark->title = std::string(cutToLimit(**titleField, StoredLimits::title));
            commit(std::move(list));
            return reply(nodeNow(*id));
        }
        if (api == "bookmarks.move") {
            const json& destination = argument(arguments, 1);
            if (!destination.is_object())
                return reply(wrongType(api, "destination", "an object"));
            auto parentID = extensionCall::stringField(destination, "parentId", api);
            auto index = extensionCall::integerField(destination, "index", api);
            if (!parentID)
                return reply(parentID.error());
            if (!index)
                return reply(index.error());
            const auto* parent = tree.find(parentID->value_or(node->parentID));
            if (!parent || !parent->isFolder)
                return reply(failure("Can't find parent bookmark for id."));
            if (parent->id == rootID)
                return reply(failure(rootFolderError));
            if (*index && (**index < 0 || **index > static_cast<int>(parent->children.size())))
                return reply(failure("Index out of bounds."));
            if (node->isFolder) {
                // A folder's place follows from the list, so the only move accepted is one that
                // changes nothing: the same parent and either no index or the present one.
                if (parent->id != otherID || (*index && **index != node->index))
                    return reply(failure("This browser keeps bookmark folders inside \"" + otherFolder() + "\", in the order they were made."));
                return reply(nodeNow(*id));
            }
            // Copied first, because erasing it from the list ends the life of what the iterator
            // points to.
            Bookmark moved = *bookmark;
            // Chrome's index counts the node itself when it stays in its
            // folder and moves down.
            std::optional<int> target = *index;
            // The bookmark is taken out of the list before it is placed, which shifts the later
            // ones down by one. In a, b, c, d, moving b from 1 to 3 gives target 2 in a, c, d, and
            // so a, c, b, d.
            if (target && parent->id == node->parentID && *target > node->index)
                *target -= 1;
            list.erase(bookmark);
            moved.folder = folderFor(*parent, moved.folder);
            std::erase(library.folders.empty, moved.folder);
            place(list, tree, *parent, std::move(moved), target);
            // Marked before commit, as bookmarksChanged reads the marks and then clears them.
            library.movedBookmarks.insert(*id);
            commit(std::move(list));
            return reply(nodeNow(*id));
        }
        // remove, removeTree
        if (node->isFolder) {
            // The one difference between the two calls: remove refuses a folder with content,
            // removeTree takes the content along. For a single bookmark both do the same.
            if (api == "bookmarks.remove" && !node->children.empty())
                return reply(failure("Can't remove non-empty folder (use recursive to force)."));
            std::string name = folderName(*node);
            std::erase_if(list, [&](const Bookmark& item) { return item.folder == name; });
            std::erase(library.folders.empty, name);
            // Needed before commit: the folder is still in the kept old tree, and without this
            // mark bookmarksChanged would list it as an empty folder.
            library.removedFolders.insert(name);
            commit(std::move(list));
            return reply(json());
        }
        list.erase(bookmark);
        commit(std::move(list));
        return reply(json());
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
