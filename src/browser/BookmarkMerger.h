// Where the active page is bookmarked: the bookmark store of the library
// implements this and registers itself with the browser store. Until it
// does, bookmarking does nothing and shows nothing.
#pragma once

#include "platform/Url.h"
#include "platform/Uuid.h"

#include <string>
#include <vector>

namespace vantrel {

// A bookmark as the browser state makes it for a page.
struct PageBookmark {
    Uuid id { Uuid::random() };
    std::string title;
    Url url;
    std::string folder;
    std::string source;

    friend bool operator==(const PageBookmark&, const PageBookmark&) = default;
};

class BookmarkMerger {
public:
    virtual ~BookmarkMerger() = default;
    // Adds each bookmark whose address is neither stored yet nor earlier in
    // the list, saves, and returns how many were added.
    virtual int merge(const std::vector<PageBookmark>& bookmarks) = 0;
};

}
