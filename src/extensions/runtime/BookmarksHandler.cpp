/*
 * Answers the chrome.bookmarks calls and tells extensions what changed in the bookmarks. A call
 * builds a fresh tree from the store's list and the folder state in m_folders; a change edits a
 * copy of the list and hands it to commit(), which stores it and runs bookmarksChanged(). That
 * method compares the new tree with the snapshot in m_nodes, sends the differences as events and
 * replaces the snapshot, so changes made by an extension and changes from elsewhere take the same
 * path. watchStore() must have taken the first snapshot before a change can be reported.
 */
#include "extensions/runtime/BookmarksHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "platform/TextSearch.h"
#include "storage/StoredLimits.h"

#include <algorithm>
#include <functional>
#include <sstream>

namespace vantrel {

namespace {

using namespace handlerTerms;
using namespace bookmarkTree;

// Splits at whitespace, so a query of spaces alone gives no words. The text is lowercased by the
// same function as the text search() looks in, which lets the two be compared directly.
std::vector<std::string> searchWords(const std::string& query)
{
    std::vector<std::string> words;
    std::istringstream stream(lowercasedForSearch(query));
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

// The id a function is given as its argument at `index`.
Expected<std::string> idArgument(const ExtensionCall& call, size_t index, const char* name)
{
    const json& value = call.argument(index);
    if (!value.is_string())
        return wrongType(call.api, name, "a string");
    return value.get<std::string>();
}

// The node a function changes, never one of the root folders.
Expected<const Tree::Node*> changeableNode(const Tree& tree, const std::string& id)
{
    // An unknown id is told apart from a root before the root check, so the two cases get their
    // own messages. The node returned points into the tree passed in and lasts no longer than it.
    const auto* node = tree.find(id);
    if (!node)
        return failure(notFoundError);
    if (isRootID(id))
        return failure(rootFolderError);
    return node;
}

}

std::vector<NamespaceHandler::Row> BookmarksHandler::functions()
{
    return {
        row("bookmarks.getTree", this, &BookmarksHandler::getTree),
        row("bookmarks.getSubTree", this, &BookmarksHandler::getSubTree),
        row("bookmarks.getChildren", this, &BookmarksHandler::getChildren),
        row("bookmarks.get", this, &BookmarksHandler::get),
        row("bookmarks.getRecent", this, &BookmarksHandler::getRecent),
        row("bookmarks.search", this, &BookmarksHandler::search),
        row("bookmarks.create", this, &BookmarksHandler::create),
        row("bookmarks.update", this, &BookmarksHandler::update),
        row("bookmarks.move", this, &BookmarksHandler::move),
        row("bookmarks.remove", this, &BookmarksHandler::remove),
        row("bookmarks.removeTree", this, &BookmarksHandler::removeTree),
    };
}

// An empty result lets the call go on. The methods below use store() without a null check and rely
// on the last test here.
std::optional<Error> BookmarksHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("bookmarks"))
        return failure("The \"bookmarks\" permission is required.");
    // As in Chrome, only the extension's own pages reach it, never a
    // script it put in a tab.
    if (call.caller.kind == Caller::Kind::content)
        return failure("chrome.bookmarks is not available to content scripts.");
    if (!store())
        return failure("chrome." + call.api + " is not available: the bookmarks are not open.");
    return std::nullopt;
}

void BookmarksHandler::extensionJoined(Loaded&)
{
    watchStore();
}

// Null when no source of bookmarks was given or when that source has no store yet.
BookmarkStore* BookmarksHandler::store() const
{
    return core().dependencies().bookmarks ? core().dependencies().bookmarks() : nullptr;
}

// Runs when an extension joins and again before each tree is built, since the store may not be
// there the first time. Once connected, later calls return at once, so the signal is connected a
// single time.
void BookmarksHandler::watchStore()
{
    if (m_watched)
        return;
    BookmarkStore* store = this->store();
    if (!store)
        return;
    // Set before the first bookmarksChanged(), which returns early while this is false.
    m_watched = true;
    m_connections += store->items.changed().connect([this] { guarded("bookmarks changed", [&] { bookmarksChanged(); }); });
    // What the store holds now is what later changes compare to.
    m_silent = true;
    bookmarksChanged();
    m_silent = false;
}

// Finds what changed by comparing trees, not by being told. A second run with nothing new finds
// the snapshot equal and makes no events, so commit() can call it even if the store's signal
// already did.
void BookmarksHandler::bookmarksChanged()
{
    BookmarkStore* store = this->store();
    if (!store || !m_watched)
        return;
    const auto& list = store->items.get();
    // A folder that lost its last bookmark stays (empty) unless it was
    // removed as a folder.
    std::set<std::string> present;
    for (const auto& bookmark : list)
        present.insert(bookmark.folder);
    // For a folder inside "2" the title is also the store's folder name, so it can be looked up
    // among the names the bookmarks carry.
    for (const auto& [id, old] : m_nodes) {
        if (old.isFolder && !isRootID(id) && !present.count(old.title) && !m_removedFolders.count(old.title)
            && std::find(m_folders.empty.begin(), m_folders.empty.end(), old.title) == m_folders.empty.end())
            m_folders.empty.push_back(old.title);
    }
    // A folder that got a bookmark again is found through the list, and a removed or renamed one
    // must not come back as an empty folder.
    std::erase_if(m_folders.empty, [&](const std::string& name) { return present.count(name) || m_removedFolders.count(name); });
    // The marks count for one comparison. Left in place, they would drop a later empty folder of
    // the same name.
    m_removedFolders.clear();
    // Built after the empty folders are settled, as buildTree() makes nodes for them too.
    Tree tree = buildTree(list, m_folders);

    std::vector<std::pair<std::string, json>> events;
    for (const auto& [id, old] : m_nodes) {
        if (tree.find(id))
            continue;
        // The removal of a folder stands for its content.
        if (!m_nodes.count(old.parentID) || tree.find(old.parentID)) {
            // Made from the snapshot, since the new tree no longer has the node.
            json node = { { "id", id }, { "parentId", old.parentID }, { "index", old.index }, { "title", old.title }, { "syncing", false } };
            if (old.url)
                node["url"] = *old.url;
            events.emplace_back("bookmarks.onRemoved", json::array({ id, { { "parentId", old.parentID }, { "index", old.index }, { "node", node } } }));
        }
    }
    // Made, changed and moved nodes, parents before children.
    std::function<void(const std::string&)> walk = [&](const std::string& id) {
        const auto& node = *tree.find(id);
        auto old = m_nodes.find(id);
        if (old == m_nodes.end()) {
            events.emplace_back("bookmarks.onCreated", json::array({ id, nodeJSON(tree, node, false) }));
        } else {
            if (old->second.title != node.title || old->second.url != node.url) {
                json change = { { "title", node.title } };
                if (node.url)
                    change["url"] = *node.url;
                events.emplace_back("bookmarks.onChanged", json::array({ id, change }));
            }
            // A new index alone is no move: when a bookmark is put before others, they shift by
            // one and get no event. A reorder inside one folder is therefore known just by the
            // mark move() leaves in m_movedBookmarks.
            if (old->second.parentID != node.parentID || m_movedBookmarks.count(id))
                events.emplace_back("bookmarks.onMoved", json::array({ id, { { "parentId", node.parentID }, { "index", node.index }, { "oldParentId", old->second.parentID }, { "oldIndex", old->second.index } } }));
        }
        for (const auto& child : node.children)
            walk(child);
    };
    walk(rootID);
    m_movedBookmarks.clear();
    // The snapshot is renewed even when silent, and before the events go out, so the next
    // comparison starts from the state they describe.
    m_nodes.clear();
    for (const auto& [id, node] : tree.nodes)
        m_nodes[id] = { node.parentID, node.index, node.title, node.url, node.isFolder };
    if (!m_silent)
        core().dispatchToHolders("bookmarks", events);
}

// Watching comes first so that a snapshot from before the change exists when a method below
// commits one. Nodes found in the result point into it, so the caller keeps the tree while it uses
// them.
bookmarkTree::Tree BookmarksHandler::tree()
{
    watchStore();
    return buildTree(store()->items.get(), m_folders);
}

// Takes the whole new list, not a difference. Changes to m_folders, m_removedFolders and
// m_movedBookmarks must be made before this call, as the comparison at its end reads them and
// clears the last two.
void BookmarksHandler::commit(std::vector<Bookmark> list)
{
    BookmarkStore* store = this->store();
    store->setItems(std::move(list));
    store->save();
    // The list may be equal (a folder alone changed): the tree is told
    // anyway.
    bookmarksChanged();
}

// Builds the tree again because the caller's own tree dates from before the change and would give
// the old title, parent or index. Null when the id is gone.
json BookmarksHandler::nodeNow(const std::string& id)
{
    Tree after = buildTree(store()->items.get(), m_folders);
    const auto* node = after.find(id);
    return node ? nodeJSON(after, *node, false) : json();
}

void BookmarksHandler::getTree(const ExtensionCall&, Reply reply)
{
    Tree tree = this->tree();
    reply(json::array({ nodeJSON(tree, *tree.find(rootID), true) }));
}

void BookmarksHandler::getSubTree(const ExtensionCall& call, Reply reply)
{
    Tree tree = this->tree();
    auto id = idArgument(call, 0, "id");
    if (!id)
        return reply(id.error());
    const auto* node = tree.find(*id);
    if (!node)
        return reply(failure(notFoundError));
    reply(json::array({ nodeJSON(tree, *node, true) }));
}

void BookmarksHandler::getChildren(const ExtensionCall& call, Reply reply)
{
    Tree tree = this->tree();
    auto id = idArgument(call, 0, "id");
    if (!id)
        return reply(id.error());
    const auto* node = tree.find(*id);
    if (!node)
        return reply(failure(notFoundError));
    json children = json::array();
    // One level deep: a folder among the children comes without a "children" field.
    for (const auto& child : node->children)
        children.push_back(nodeJSON(tree, *tree.find(child), false));
    reply(children);
}

void BookmarksHandler::get(const ExtensionCall& call, Reply reply)
{
    Tree tree = this->tree();
    const json& value = call.argument(0);
    std::vector<std::string> ids;
    if (value.is_string()) {
        ids.push_back(value.get<std::string>());
    } else if (value.is_array() && !value.empty() && std::all_of(value.begin(), value.end(), [](const json& item) { return item.is_string(); })) {
        for (const auto& item : value)
            ids.push_back(item.get<std::string>());
    } else {
        return reply(wrongType(call.api, "idOrIdList", "a string or a non-empty array of strings"));
    }
    json nodes = json::array();
    for (const auto& id : ids) {
        const auto* node = tree.find(id);
        // One unknown id fails the whole call, even if the others were found.
        if (!node)
            return reply(failure(notFoundError));
        nodes.push_back(nodeJSON(tree, *node, false));
    }
    reply(nodes);
}

void BookmarksHandler::getRecent(const ExtensionCall& call, Reply reply)
{
    Tree tree = this->tree();
    const json& value = call.argument(0);
    if (!value.is_number_integer())
        return reply(wrongType(call.api, "numberOfItems", "an integer"));
    if (value.get<int64_t>() < 1)
        return reply(failure("Error in invocation of bookmarks.getRecent: 'numberOfItems' must be at least 1."));
    // The number is at least 1 here, so it can become a size_t, and it is capped before that
    // conversion.
    size_t count = static_cast<size_t>(std::min<int64_t>(value.get<int64_t>(), 100000));
    json nodes = json::array();
    const auto& list = store()->items.get();
    // Goes from the end of the store's list, so the bookmark listed last comes first. Folders are
    // not in that list and do not appear.
    for (auto bookmark = list.rbegin(); bookmark != list.rend() && nodes.size() < count; ++bookmark)
        nodes.push_back(nodeJSON(tree, *tree.find(bookmark->id.text()), false));
    reply(nodes);
}

void BookmarksHandler::search(const ExtensionCall& call, Reply reply)
{
    Tree tree = this->tree();
    const std::string& api = call.api;
    const json& value = call.argument(0);
    std::vector<std::string> words;
    std::optional<std::string> url, title;
    if (value.is_string()) {
        words = searchWords(value.get<std::string>());
    } else if (value.is_object()) {
        for (const char* key : { "query", "url", "title" }) {
            auto field = stringField(value, key, api);
            if (!field)
                return reply(field.error());
            // An absent field sets no condition; those given must match together.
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
        // Nodes hold their address in this form, so the text given is brought to it before the two
        // are compared.
        url = parsed->absoluteString();
    }
    json nodes = json::array();
    // An empty query or an object without conditions finds nothing, not everything.
    bool anything = !words.empty() || url || title;
    for (const auto& [id, node] : tree.nodes) {
        (void)id;
        if (!anything || isRootID(node.id))
            continue;
        // A folder has no address, so a search by address leaves it out.
        if (url && node.url != url)
            continue;
        if (title && node.title != *title)
            continue;
        // The words hold no whitespace, so the line break keeps a word from matching across the
        // end of the title and the start of the address. Words may be found in either part and in
        // any order.
        std::string haystack = lowercasedForSearch(node.title + "\n" + node.url.value_or(""));
        if (!std::all_of(words.begin(), words.end(), [&](const std::string& word) { return haystack.find(word) != std::string::npos; }))
            continue;
        nodes.push_back(nodeJSON(tree, node, false));
    }
    reply(nodes);
}

void BookmarksHandler::create(const ExtensionCall& call, Reply reply)
{
    Tree tree = this->tree();
    const std::string& api = call.api;
    const json& details = call.argument(0);
    if (!details.is_null() && !details.is_object())
        return reply(wrongType(api, "bookmark", "an object"));
    auto parentID = stringField(details, "parentId", api);
    auto index = integerField(details, "index", api);
    auto titleField = stringField(details, "title", api);
    auto urlField = stringField(details, "url", api);
    // The four fields are read first, then the first error in this order is answered, before
    // anything is changed.
    for (const Error* error : { parentID ? nullptr : &parentID.error(), index ? nullptr : &index.error(), titleField ? nullptr : &titleField.error(), urlField ? nullptr : &urlField.error() }) {
        if (error)
            return reply(*error);
    }
    // Without a parent the bookmark goes into "2".
    const auto* parent = tree.find(parentID->value_or(otherID));
    if (!parent || !parent->isFolder)
        return reply(failure("Can't find parent bookmark for id."));
    if (parent->id == rootID)
        return reply(failure(rootFolderError));
    if (*index && **index < 0)
        return reply(failure("Index out of bounds."));
    std::string title(cutToLimit(titleField->value_or(""), StoredLimits::title));
    // No address means a folder is wanted.
    if (!*urlField) {
        if (parent->id != otherID)
            return reply(failure("This browser keeps bookmark folders only inside \"" + otherFolder() + "\" (id \"2\")."));
        if (auto error = folderTitleError(title))
            return reply(failure(*error));
        // An id outlives its folder in m_folders.ids, so the tree must have the node too. The
        // count comes first because reading a missing name with [] would add it. A folder removed
        // and made again thus gets its old id back.
        if (m_folders.ids.count(title) && tree.find(m_folders.ids[title]))
            return reply(failure("A bookmark folder of this name already exists."));
        // The store knows folders just by their bookmarks, so a new one lives here and the list
        // needs no commit. bookmarksChanged() builds the tree, which gives the folder its id, so
        // the id is read after it.
        m_folders.empty.push_back(title);
        bookmarksChanged();
        return reply(nodeNow(m_folders.ids[title]));
    }
    auto url = (*urlField)->size() <= StoredLimits::address ? Url::parse(**urlField) : std::nullopt;
    if (!url)
        return reply(failure("Invalid URL."));
    Bookmark bookmark { Uuid::random(), title, *url, folderFor(*parent, ""), BookmarkStore::ownSource };
    std::erase(m_folders.empty, bookmark.folder);
    // Taken before the bookmark is moved into the list, as the reply needs it.
    std::string id = bookmark.id.text();
    auto list = store()->items.get();
    place(list, tree, *parent, std::move(bookmark), *index);
    commit(std::move(list));
    reply(nodeNow(id));
}

// The checks update() and move() share. The target holds its own copy of the list, to be edited
// and committed, and a node pointer into the caller's tree, which must outlive it.
Expected<BookmarksHandler::ChangeTarget> BookmarksHandler::changeTarget(const ExtensionCall& call, const Tree& tree, const char* detailsName)
{
    auto id = idArgument(call, 0, "id");
    if (!id)
        return id.error();
    if (!call.argument(1).is_object())
        return wrongType(call.api, detailsName, "an object");
    auto changed = changeableNode(tree, *id);
    if (!changed)
        return changed.error();
    ChangeTarget target { *id, *changed, store()->items.get() };
    auto bookmark = std::find_if(target.list.begin(), target.list.end(), [&](const Bookmark& item) { return item.id.text() == target.id; });
    // For a folder nothing matches and this is the list's size, so it must not be used as an index
    // before isFolder is checked.
    target.bookmark = static_cast<size_t>(bookmark - target.list.begin());
    return target;
}

void BookmarksHandler::update(const ExtensionCall& call, Reply reply)
{
    Tree tree = this->tree();
    const std::string& api = call.api;
    auto target = changeTarget(call, tree, "changes");
    if (!target)
        return reply(target.error());
    const json& changes = call.argument(1);
    const std::string& id = target->id;
    const Tree::Node* node = target->node;
    auto& list = target->list;

    auto titleField = stringField(changes, "title", api);
    auto urlField = stringField(changes, "url", api);
    if (!titleField)
        return reply(titleField.error());
    if (!urlField)
        return reply(urlField.error());
    if (node->isFolder) {
        if (*urlField)
            return reply(failure("Can't set URL of a bookmark folder."));
        // The same title again changes nothing and goes straight to the reply.
        if (*titleField && **titleField != node->title) {
            std::string title(cutToLimit(**titleField, StoredLimits::title));
            if (auto error = folderTitleError(title))
                return reply(failure(*error));
            if (m_folders.ids.count(title) && tree.find(m_folders.ids[title]))
                return reply(failure("A bookmark folder of this name already exists."));
            std::string old = folderName(*node);
            m_folders.ids.erase(old);
            // The id moves to the new name, so the comparison sees one node with a new title and
            // sends onChanged, not a removal and a creation. If "3" goes from A to B, a later
            // folder A gets a new number.
            m_folders.ids[title] = id;
            // The old name goes with the folder.
            m_removedFolders.insert(old);
            std::replace(m_folders.empty.begin(), m_folders.empty.end(), old, title);
            // The name on each bookmark is what ties it to the folder, so they change in the same
            // commit.
            for (auto& item : list) {
                if (item.folder == old)
                    item.folder = title;
            }
            commit(std::move(list));
        }
        return reply(nodeNow(id));
    }
    if (*urlField) {
        auto url = (*urlField)->size() <= StoredLimits::address ? Url::parse(**urlField) : std::nullopt;
        if (!url)
            return reply(failure("Invalid URL."));
        // Edits the copy alone. A wrong address has returned by now with the store untouched, and
        // a new title and address reach it in one commit.
        list[target->bookmark].url = *url;
    }
    if (*titleField)
        list[target->bookmark].title = std::string(cutToLimit(**titleField, StoredLimits::title));
    commit(std::move(list));
    reply(nodeNow(id));
}

void BookmarksHandler::move(const ExtensionCall& call, Reply reply)
{
    Tree tree = this->tree();
    const std::string& api = call.api;
    auto target = changeTarget(call, tree, "destination");
    if (!target)
        return reply(target.error());
    const json& destination = call.argument(1);
    const std::string& id = target->id;
    const Tree::Node* node = target->node;
    auto& list = target->list;

    auto parentID = stringField(destination, "parentId", api);
    auto index = integerField(destination, "index", api);
    if (!parentID)
        return reply(parentID.error());
    if (!index)
        return reply(index.error());
    // Without a parent the node stays in its folder, and the index alone may move it.
    const auto* parent = tree.find(parentID->value_or(node->parentID));
    if (!parent || !parent->isFolder)
        return reply(failure("Can't find parent bookmark for id."));
    if (parent->id == rootID)
        return reply(failure(rootFolderError));
    // An index equal to the number of children is allowed and means the end.
    if (*index && (**index < 0 || **index > static_cast<int>(parent->children.size())))
        return reply(failure("Index out of bounds."));
    if (node->isFolder) {
        // Folder order follows from the list, so a folder can't be placed. A move to where it
        // already is succeeds and changes nothing.
        if (parent->id != otherID || (*index && **index != node->index))
            return reply(failure("This browser keeps bookmark folders inside \"" + otherFolder() + "\", in the order they were made."));
        return reply(nodeNow(id));
    }
    // Copied first, because the erase below takes it out of the list.
    Bookmark moved = list[target->bookmark];
    // Chrome's index counts the node itself when it stays in its
    // folder and moves down.
    std::optional<int> position = *index;
    // In a, b, c, d, moving b from 1 to 3 means before d. With b taken out, d is at 2, so the
    // position becomes 2 and the result is a, c, b, d.
    if (position && parent->id == node->parentID && *position > node->index)
        *position -= 1;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(target->bookmark));
    moved.folder = folderFor(*parent, moved.folder);
    std::erase(m_folders.empty, moved.folder);
    // The tree still shows the state before the erase, but place() takes just the folders among
    // the children from it, and these did not change.
    place(list, tree, *parent, std::move(moved), position);
    // Set before the commit, or a move within the same folder would send no event.
    m_movedBookmarks.insert(id);
    commit(std::move(list));
    reply(nodeNow(id));
}

void BookmarksHandler::remove(const ExtensionCall& call, Reply reply)
{
    removeNode(call, false, std::move(reply));
}

void BookmarksHandler::removeTree(const ExtensionCall& call, Reply reply)
{
    removeNode(call, true, std::move(reply));
}

void BookmarksHandler::removeNode(const ExtensionCall& call, bool withContent, Reply reply)
{
    Tree tree = this->tree();
    auto id = idArgument(call, 0, "id");
    if (!id)
        return reply(id.error());
    auto changed = changeableNode(tree, *id);
    if (!changed)
        return reply(changed.error());
    const Tree::Node* node = *changed;
    auto list = store()->items.get();
    if (node->isFolder) {
        // Only remove() stops here; removeTree() takes the content along. For a single bookmark
        // the two do the same.
        if (!withContent && !node->children.empty())
            return reply(failure("Can't remove non-empty folder (use recursive to force)."));
        std::string name = folderName(*node);
        std::erase_if(list, [&](const Bookmark& item) { return item.folder == name; });
        std::erase(m_folders.empty, name);
        // Without this mark, bookmarksChanged() would see a folder that lost its last bookmark and
        // keep it as an empty one.
        m_removedFolders.insert(name);
        commit(std::move(list));
        return reply(json());
    }
    // If this was the last bookmark of a folder in "2", the folder stays, now empty, since no mark
    // is left for it.
    std::erase_if(list, [&](const Bookmark& item) { return item.id.text() == *id; });
    commit(std::move(list));
    reply(json());
}

}
