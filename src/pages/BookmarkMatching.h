// What the bookmarks page lists: the folder chips and the matching rows.
#pragma once

#include "storage/Records.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct BookmarkMatching {
    static constexpr size_t rowLimit = 600;

    // The distinct folders of every bookmark, in plain byte order (the empty
    // folder first, capitals before small letters).
    static std::vector<std::string> folders(const std::vector<Bookmark>& items);
    // The bookmarks in `folder` (none: every folder) whose title, or else
    // address, contains `query` ignoring case, in store order.
    static std::vector<Bookmark> matches(const std::vector<Bookmark>& items, const std::optional<std::string>& folder, const std::string& query);
    // The chip label of a folder: "Sans dossier" for the empty one.
    static std::string chipLabel(const std::string& folder);
};

}
