// The bookmarks of the current profile: a flat list in insertion order
// (oldest first), each with its folder and the browser it came from, kept in
// "bookmarks.json" of the profile's data folder. The importer and the
// browser's "bookmark this page" merge into it (it is the browser store's
// BookmarkMerger); the command bar and the agents search it; the library
// pages show, remove and clear. Views follow items.changed(). Main thread
// only.
#pragma once

#include "browser/BookmarkMerger.h"
#include "platform/Observable.h"
#include "platform/Uuid.h"
#include "storage/Records.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class BrowserStore;

class BookmarkStore final : public BookmarkMerger {
public:
    struct Dependencies {
        // The folder that holds "bookmarks.json".
        std::string dataFolder;
        // The browser store whose "bookmark this page" merges here; the store
        // registers itself for its own lifetime.
        BrowserStore* browser { nullptr };
    };

    // The largest "bookmarks.json" read. The list has no count limit, but
    // even a lifetime of imports stays far below a hundred thousand
    // bookmarks, and one is an id, an address, a title, a folder and a
    // source: 640 bytes each leaves room for long addresses. A larger file
    // is refused unread.
    static constexpr uint64_t maximumFileBytes = uint64_t(100'000) * 640;

    // The process-wide store, created on first use and registered with
    // BrowserStore::shared().
    static BookmarkStore& shared();

    // Reads the file at once; a file that cannot be decoded is set aside
    // ("<name>.corrupt-<stamp>") and the list starts empty.
    explicit BookmarkStore(Dependencies dependencies);
    ~BookmarkStore() override;

    BookmarkStore(const BookmarkStore&) = delete;
    BookmarkStore& operator=(const BookmarkStore&) = delete;

    // Oldest first. Assigning an equal list does not notify.
    Observable<std::vector<Bookmark>> items;

    // Replaces the list without saving (the clearing callers save after).
    void setItems(std::vector<Bookmark> bookmarks);

    // The first `limit` bookmarks whose lower-cased title, or else URL,
    // contains the lower-cased query; none for an empty query.
    std::vector<Bookmark> search(std::string_view query, size_t limit) const;

    // Appends each bookmark whose absolute URL text is neither stored nor
    // earlier in the list, then saves (also when nothing was added).
    // Returns how many were appended.
    size_t merge(const std::vector<Bookmark>& bookmarks);
    int merge(const std::vector<PageBookmark>& bookmarks) override;

    // Removes the bookmarks with this id and saves.
    void remove(const Uuid& id);

    // Empties the list and saves.
    void clear();

    // The source of the bookmarks made in the browser itself.
    static constexpr const char* ownSource = "Vantrel";
    // How many bookmarks came from other browsers.
    size_t importedCount() const;
    // Removes the bookmarks that came from other browsers, keeping the
    // person's own, and saves ("Tout effacer" of the import pane).
    void clearImported();

    // Writes the list as it stands.
    void save() const;

    const std::string& filePath() const { return m_filePath; }

private:
    std::string m_filePath;
    BrowserStore* m_browser;
};

}
