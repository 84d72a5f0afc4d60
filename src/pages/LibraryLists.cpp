/*
 * Chooses which stored records the library lists show and turns them into plain row content,
 * without touching any widget. Logbook entries and bookmarks are filtered through firstPassing(),
 * while history is searched by its store and then grouped into days; the libraryRow() overloads
 * shape what is left. An empty query filters nothing out, and the lists returned are copies, so
 * callers can move records out of them.
 */
#include "pages/LibraryLists.h"

#include "library/HistoryStore.h"
#include "platform/LocaleText.h"

#include <algorithm>

namespace vantrel {

namespace {

bool contains(const std::string& text, const std::string& query)
{
    return query.empty() || containsIgnoringCase(text, query);
}

// Keeps the records' order and stops once the limit is reached. The limit counts matches, not
// records looked at: with a limit of 2, a list that fails, passes, passes is read no further.
template<typename Record, typename Passes>
std::vector<Record> firstPassing(const std::vector<Record>& records, size_t limit, Passes passes)
{
    std::vector<Record> kept;
    for (const auto& record : records) {
        if (kept.size() == limit)
            break;
        if (passes(record))
            kept.push_back(record);
    }
    return kept;
}

}

std::string hostWithoutWww(const std::optional<std::string>& host)
{
    if (!host)
        return {};
    std::string text = *host;
    for (size_t found = text.find("www."); found != std::string::npos; found = text.find("www.", found))
        text.erase(found, 4);
    return text;
}

std::vector<LogbookEntry> libraryLogbookEntries(const std::vector<LogbookEntry>& entries, const std::string& query)
{
    return firstPassing(entries, libraryLogbookLimit, [&](const LogbookEntry& entry) {
        // An entry without an address can be found by its title alone.
        return contains(entry.title, query) || contains(entry.url ? entry.url->absoluteString() : std::string(), query);
    });
}

std::vector<Bookmark> libraryBookmarks(const std::vector<Bookmark>& items, const std::string& query)
{
    return firstPassing(items, libraryBookmarksLimit, [&](const Bookmark& bookmark) {
        return contains(bookmark.title, query) || contains(bookmark.url.absoluteString(), query);
    });
}

std::vector<HistoryEntry> libraryHistoryEntries(const HistoryStore& history, const std::string& query)
{
    if (!query.empty())
        return history.search(query, libraryHistoryLimit);
    const auto& entries = history.entries.get();
    // Taking the smaller of size and limit keeps the end iterator inside a short history.
    return { entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(std::min(entries.size(), libraryHistoryLimit)) };
}

std::vector<HistoryDay> libraryHistoryDays(const std::vector<HistoryEntry>& entries, const std::string& timeZone)
{
    std::vector<HistoryDay> days;
    for (auto& [day, dayEntries] : groupHistoryByDay(entries, timeZone))
        days.push_back(HistoryDay { day, std::move(dayEntries) });
    // Larger day ids come first, whatever order the grouping gave; entries inside a day stay as
    // grouped.
    std::sort(days.begin(), days.end(), [](const HistoryDay& a, const HistoryDay& b) { return a.id > b.id; });
    return days;
}

LibraryRowContent libraryRow(const LogbookEntry& entry)
{
    LibraryRowContent row;
    row.title = entry.title;
    if (entry.url)
        row.host = entry.url->host().value_or("");
    row.date = entry.closedAt;
    // Counts direct children only: three give "+3", none leaves the badge unset.
    if (!entry.children.empty())
        row.badge = "+" + std::to_string(entry.children.size());
    return row;
}

LibraryRowContent libraryRow(const HistoryEntry& entry)
{
    LibraryRowContent row;
    row.title = entry.title.empty() ? entry.url.absoluteString() : entry.title;
    row.host = entry.url.host().value_or("");
    row.date = entry.date;
    row.timeOnly = true;
    return row;
}

LibraryRowContent libraryRow(const Bookmark& bookmark)
{
    LibraryRowContent row;
    row.title = bookmark.title.empty() ? bookmark.url.absoluteString() : bookmark.title;
    row.host = bookmark.url.host().value_or("");
    if (!bookmark.folder.empty())
        row.badge = bookmark.folder;
    return row;
}

bool libraryNotePasses(const PersonalNote& note, const std::string& query)
{
    return query.empty() || containsIgnoringCase(note.title, query) || containsIgnoringCase(note.body, query);
}

// Searches the passage and the user's note, not the page title or address.
bool libraryKeepPasses(const KeepItem& keep, const std::string& query)
{
    return query.empty() || containsIgnoringCase(keep.text, query) || containsIgnoringCase(keep.note, query);
}

std::string libraryKeepSite(const KeepItem& keep)
{
    // Without a host the page title serves, and it may be empty too; LibraryKeep::bind() then
    // names the card by its passage.
    if (keep.url && keep.url->host())
        return hostWithoutWww(keep.url->host());
    return keep.pageTitle;
}

}
