// What the library panel's sections list for a search text: the filtered and
// capped records, the history grouped by day, what one row shows of a
// record, and the Notebook section's filter. No widgets: the sections and
// their tests share these.
#pragma once

#include "pages/HistoryDay.h"
#include "platform/Date.h"
#include "storage/Records.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class HistoryStore;

// The most rows each list section builds.
inline constexpr size_t libraryLogbookLimit = 200;
inline constexpr size_t libraryHistoryLimit = 150;
inline constexpr size_t libraryBookmarksLimit = 300;

// What one row of the Logbook, history or bookmarks section shows.
struct LibraryRowContent {
    std::string title;
    std::optional<std::string> host;
    std::optional<Date> date;
    // The date as a time of day rather than relative to now.
    bool timeOnly { false };
    std::optional<std::string> badge;

    friend bool operator==(const LibraryRowContent&, const LibraryRowContent&) = default;
};

// The host with every "www." removed, wherever it stands ("" for none).
std::string hostWithoutWww(const std::optional<std::string>& host);

// The query is used exactly as typed: empty means no characters at all, and
// a query of spaces matches only text holding those spaces. Logbook and
// bookmarks match title or address ignoring letter case, accents kept.
std::vector<LogbookEntry> libraryLogbookEntries(const std::vector<LogbookEntry>& entries, const std::string& query);
std::vector<Bookmark> libraryBookmarks(const std::vector<Bookmark>& items, const std::string& query);
// The newest entries without a query, else the history store's own search
// (one row per address, the newest).
std::vector<HistoryEntry> libraryHistoryEntries(const HistoryStore& history, const std::string& query);
// The entries by day, newest day first, each day in the list's order.
std::vector<HistoryDay> libraryHistoryDays(const std::vector<HistoryEntry>& entries, const std::string& timeZone = {});

LibraryRowContent libraryRow(const LogbookEntry& entry);
LibraryRowContent libraryRow(const HistoryEntry& entry);
LibraryRowContent libraryRow(const Bookmark& bookmark);

// The Notebook section's filter: a note by its title or body, a keep by its
// passage or the user's remark; the same containment as above.
bool libraryNotePasses(const PersonalNote& note, const std::string& query);
bool libraryKeepPasses(const KeepItem& keep, const std::string& query);
// The label under a keep: its host without "www.", else its page title.
std::string libraryKeepSite(const KeepItem& keep);

}
