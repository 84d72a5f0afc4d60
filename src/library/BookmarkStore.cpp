/*
 * Holds the bookmark list in memory and mirrors it to a JSON file in the data folder. The
 * constructor loads the file and registers the store with the browser as its bookmark merger.
 * Merging, removing and clearing each put a whole new list into `items` and then write it out with
 * save().
 */
#include "library/BookmarkStore.h"

#include "browser/BrowserStore.h"
#include "platform/FileSystem.h"
#include "platform/TextSearch.h"
#include "storage/DataFolders.h"
#include "storage/SaveJSON.h"

#include <glib.h>

#include <algorithm>
#include <unordered_set>

namespace vantrel {


BookmarkStore& BookmarkStore::shared()
{
    // Created at the first call and never deleted, so the destructor does not run for this
    // instance.
    static BookmarkStore* instance = new BookmarkStore(Dependencies { dataRoot(), &BrowserStore::shared() });
    return *instance;
}

BookmarkStore::BookmarkStore(Dependencies dependencies)
    : m_filePath(joinPath(dependencies.dataFolder, bookmarksFileName))
    , m_browser(dependencies.browser)
{
    items.setSilently(loadJSONFrom(m_filePath, decodeBookmarks, maximumFileBytes).value_or(std::vector<Bookmark>()));
    if (m_browser)
        m_browser->setBookmarkMerger(this);
}

BookmarkStore::~BookmarkStore()
{
    // Takes back the pointer given in the constructor, so the browser must outlive this store.
    if (m_browser)
        m_browser->setBookmarkMerger(nullptr);
}

void BookmarkStore::setItems(std::vector<Bookmark> bookmarks)
{
    // Changes the list in memory only; unlike the other changes, it does not write the file.
    items.set(std::move(bookmarks));
}

std::vector<Bookmark> BookmarkStore::search(std::string_view query, size_t limit) const
{
    std::vector<Bookmark> matches;
    // Without this an empty query would match everything, as an empty text is found in any other.
    if (query.empty())
        return matches;
    std::string needle = lowercasedForSearch(query);
    for (const auto& bookmark : items.get()) {
        // Tested before matching, so a limit of 0 gives nothing.
        if (matches.size() >= limit)
            break;
        if (lowercasedForSearch(bookmark.title).find(needle) != std::string::npos || lowercasedForSearch(bookmark.url.absoluteString()).find(needle) != std::string::npos)
            matches.push_back(bookmark);
    }
    return matches;
}

size_t BookmarkStore::merge(const std::vector<Bookmark>& bookmarks)
{
    std::unordered_set<std::string> known;
    for (const auto& bookmark : items.get())
        known.insert(bookmark.url.absoluteString());
    auto list = items.get();
    size_t added = 0;
    for (const auto& bookmark : bookmarks) {
        // The address alone decides, and the set also grows with the new ones: merging A, B, B
        // into a list holding A adds one B and returns 1. The bookmark already there keeps its
        // title and folder.
        if (!known.insert(bookmark.url.absoluteString()).second)
            continue;
        list.push_back(bookmark);
        ++added;
    }
    items.set(std::move(list));
    save();
    return added;
}

int BookmarkStore::merge(const std::vector<PageBookmark>& bookmarks)
{
    std::vector<Bookmark> converted;
    converted.reserve(bookmarks.size());
    // Ids are carried over, so a bookmark that gets added can later be removed by its page's id.
    for (const auto& page : bookmarks)
        converted.push_back({ page.id, page.title, page.url, page.folder, page.source });
    return static_cast<int>(merge(converted));
}

void BookmarkStore::remove(const Uuid& id)
{
    auto list = items.get();
    // An unknown id removes nothing, yet the list is still set and saved.
    std::erase_if(list, [&](const Bookmark& bookmark) { return bookmark.id == id; });
    items.set(std::move(list));
    save();
}

void BookmarkStore::clear()
{
    items.set({});
    save();
}

size_t BookmarkStore::importedCount() const
{
    const auto& list = items.get();
    return static_cast<size_t>(std::count_if(list.begin(), list.end(), [](const Bookmark& bookmark) { return bookmark.source != ownSource; }));
}

void BookmarkStore::clearImported()
{
    auto list = items.get();
    // The same test as in importedCount, so exactly the bookmarks counted there go.
    std::erase_if(list, [](const Bookmark& bookmark) { return bookmark.source != ownSource; });
    items.set(std::move(list));
    save();
}

void BookmarkStore::save() const
{
    saveJSONTo(items.get(), m_filePath);
}

}
