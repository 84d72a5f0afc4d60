// Chrome's bookmark tree made from the store's flat list, in which each
// bookmark carries the name of its folder: the root "0", the bar "1" (the
// folder "Barre des signets") and "2" (the other bookmarks: the browser's
// own, "Autres signets", and every other folder, as a folder of its own
// inside it). Folder ids are numbers given by name for this run.
#pragma once

#include "library/BookmarkStore.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::bookmarkTree {

inline constexpr const char* rootID = "0";
inline constexpr const char* barID = "1";
inline constexpr const char* otherID = "2";
inline constexpr const char* rootFolderError = "Can't modify the root bookmark folders.";
inline constexpr const char* notFoundError = "Can't find bookmark for id.";

// The bookmark folders shown beyond the store's list.
struct FolderState {
    // Each folder's id by its name, given for this run.
    std::map<std::string, std::string> ids;
    int next { 3 };
    // Folders that hold no bookmark (the store keeps none of them).
    std::vector<std::string> empty;
};

struct Tree {
    struct Node {
        std::string id;
        std::string parentID;
        int index { 0 };
        std::string title;
        std::optional<std::string> url;
        // For a folder inside "2": the store's folder name.
        std::string folder;
        bool isFolder { false };
        std::vector<std::string> children;
    };
    std::map<std::string, Node> nodes;
    // The store's folder name that each folder id's bookmarks carry.
    const Node* find(const std::string& id) const
    {
        auto found = nodes.find(id);
        return found == nodes.end() ? nullptr : &found->second;
    }
};

std::string barFolder();
std::string otherFolder();
// The folders that are "2" itself.
bool inOther(const std::string& folder);
bool isRootID(const std::string& id);

Tree buildTree(const std::vector<Bookmark>& list, FolderState& library);
nlohmann::json nodeJSON(const Tree& tree, const Tree::Node& node, bool withChildren);
// The store's folder name of a folder node.
std::string folderName(const Tree::Node& node);
// The list with `bookmark` placed as the `index`-th child of `parent` (at
// its end when absent or past it).
void place(std::vector<Bookmark>& list, const Tree& tree, const Tree::Node& parent, Bookmark bookmark, std::optional<int> index);
// The store folder a bookmark gets in a parent folder node.
std::string folderFor(const Tree::Node& parent, const std::string& current);
// A folder name an extension may give: not empty, not one of the roots'.
std::optional<std::string> folderTitleError(const std::string& title);

}
