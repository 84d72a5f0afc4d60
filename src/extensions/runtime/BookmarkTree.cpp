/*
 * Turns the store's flat bookmark list into a tree of nodes, gives nodes as JSON, and maps a place
 * in the tree back to a position and folder name in the list. A tree is a snapshot: place() reads
 * it but changes just the list, so a caller builds a new tree after a change. Folder ids live in
 * the caller's FolderState, which buildTree() extends, so the same state has to be passed again
 * for a folder to keep its id.
 */
#include "extensions/runtime/BookmarkTree.h"

#include "platform/Localize.h"

#include <algorithm>

namespace vantrel::bookmarkTree {

using nlohmann::json;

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
    // A bookmark with no folder name counts as lying directly in "2".
    return folder.empty() || folder == BookmarkStore::ownSource || folder == otherFolder();
}

bool isRootID(const std::string& id)
{
    return id == rootID || id == barID || id == otherID;
}

Tree buildTree(const std::vector<Bookmark>& list, FolderState& library)
{
    Tree tree;
    tree.nodes[rootID] = { rootID, "", 0, "", std::nullopt, "", true, { barID, otherID } };
    tree.nodes[barID] = { barID, rootID, 0, barFolder(), std::nullopt, barFolder(), true, {} };
    tree.nodes[otherID] = { otherID, rootID, 1, otherFolder(), std::nullopt, BookmarkStore::ownSource, true, {} };
    std::vector<std::string> folders;
    auto addFolder = [&](const std::string& name) {
        // A folder holding five bookmarks is met five times but gets one node.
        if (std::find(folders.begin(), folders.end(), name) != folders.end())
            return;
        folders.push_back(name);
        // A name seen before keeps its number; a new one takes the next, from "3" on, as "0" to
        // "2" are the roots.
        auto& id = library.ids[name];
        if (id.empty())
            id = std::to_string(library.next++);
        tree.nodes[id] = { id, otherID, 0, name, std::nullopt, name, true, {} };
        tree.nodes[otherID].children.push_back(id);
    };
    for (const auto& bookmark : list) {
        if (bookmark.folder != barFolder() && !inOther(bookmark.folder))
            addFolder(bookmark.folder);
    }
    // Empty folders come after those the list names, so they are the last folders in "2".
    for (const auto& name : library.empty)
        addFolder(name);
    // Bookmarks go in after the folders: each parent node exists by now, and in "2" the folders
    // precede the bookmarks.
    for (const auto& bookmark : list) {
        std::string parent = bookmark.folder == barFolder() ? barID : inOther(bookmark.folder) ? otherID : library.ids[bookmark.folder];
        std::string id = bookmark.id.text();
        tree.nodes[id] = { id, parent, 0, bookmark.title, bookmark.url.absoluteString(), "", false, {} };
        tree.nodes[parent].children.push_back(id);
    }
    // The indexes set above are placeholders; the final order of the children gives the real ones.
    for (auto& [id, node] : tree.nodes) {
        int index = 0;
        for (const auto& child : node.children)
            tree.nodes[child].index = index++;
    }
    return tree;
}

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
    // Positions in the flat list of the parent's own bookmarks; those of other folders may lie
    // between them.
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
    // With two folders in "2", index 3 means the second bookmark, so wanted is 1. An index among
    // the folders becomes 0.
    int wanted = index ? std::max(0, *index - folders) : static_cast<int>(positions.size());
    // With siblings at list positions 0 and 2, index 1 inserts before position 2, and index 5
    // inserts at 3, just after the last sibling.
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
    // Within "2" a bookmark keeps the name it has, as several names mean that folder.
    if (parent.id == otherID)
        return inOther(current) ? current : std::string(BookmarkStore::ownSource);
    return parent.folder;
}

// A folder name an extension may give: not empty, not one of the roots'.
std::optional<std::string> folderTitleError(const std::string& title)
{
    if (title.empty())
        return std::string("A bookmark folder needs a title in this browser.");
    if (title == barFolder() || inOther(title))
        return std::string("This folder name is the name of a root bookmark folder.");
    return std::nullopt;
}

}
