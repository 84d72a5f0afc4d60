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
#pragma once

#include "extensions/runtime/BookmarkTree.h"
#include "extensions/runtime/NamespaceHandler.h"
#include "platform/Connections.h"

#include <map>
#include <set>

namespace vantrel {

// What the handler last told extensions of one bookmark node.
struct BookmarkSnapshot {
    std::string parentID;
    int index { 0 };
    std::string title;
    std::optional<std::string> url;
    bool isFolder { false };
};

class BookmarksHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "bookmarks"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    void extensionJoined(Loaded& loaded) override;

private:
    BookmarkStore* store() const;
    // Follows the store once it is open; its list then is what later
    // changes compare to.
    void watchStore();
    void bookmarksChanged();
    // The tree as it is now (the store followed from here on).
    bookmarkTree::Tree tree();
    // Writes the new list; the store's signal tells the extensions.
    void commit(std::vector<Bookmark> list);
    // A node as the tree has it after a change.
    nlohmann::json nodeNow(const std::string& id);

    void getTree(const ExtensionCall& call, Reply reply);
    void getSubTree(const ExtensionCall& call, Reply reply);
    void getChildren(const ExtensionCall& call, Reply reply);
    void get(const ExtensionCall& call, Reply reply);
    void getRecent(const ExtensionCall& call, Reply reply);
    void search(const ExtensionCall& call, Reply reply);
    void create(const ExtensionCall& call, Reply reply);
    // What bookmarks.update and bookmarks.move change: the node the call's
    // id names (one a change may touch), the store's list, and the place of
    // the node's bookmark in it (a folder has none).
    struct ChangeTarget {
        std::string id;
        const bookmarkTree::Tree::Node* node { nullptr };
        std::vector<Bookmark> list;
        size_t bookmark { 0 };
    };
    // Reads the id (argument 0) and checks that argument 1 is an object
    // (named `detailsName` in the error).
    Expected<ChangeTarget> changeTarget(const ExtensionCall& call, const bookmarkTree::Tree& tree, const char* detailsName);
    void update(const ExtensionCall& call, Reply reply);
    void move(const ExtensionCall& call, Reply reply);
    // bookmarks.remove and bookmarks.removeTree (which also takes a folder
    // that is not empty).
    void remove(const ExtensionCall& call, Reply reply);
    void removeTree(const ExtensionCall& call, Reply reply);
    void removeNode(const ExtensionCall& call, bool withContent, Reply reply);

    Connections m_connections;
    bookmarkTree::FolderState m_folders;
    std::map<std::string, BookmarkSnapshot> m_nodes;
    // Bookmarks an extension moved inside their folder (onMoved is due).
    std::set<std::string> m_movedBookmarks;
    // Folders removed as such (not kept as empty ones).
    std::set<std::string> m_removedFolders;
    bool m_watched { false };
    // Set while the first look is taken: nothing is told.
    bool m_silent { false };
};

}
