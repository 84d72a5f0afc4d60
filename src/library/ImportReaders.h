// The readers of other browsers' files: Chromium's "Bookmarks" JSON, Safari's
// "Bookmarks.plist" and "History.db", and the SQLite databases of the
// Chromium and Firefox families. They run on the import's worker thread and
// touch no store. A database is never opened where the other browser keeps
// it: it is copied with its write-ahead log into a private folder, opened
// read-only there and queried with one fixed statement.
#pragma once

#include "library/BrowserImporter.h"
#include "platform/Date.h"
#include "platform/JsonNesting.h"
#include "platform/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

typedef void* plist_t;

namespace vantrel::BrowserImporter {

// A query's rows, each a list of column texts (NULL reads as "").
using Rows = std::vector<std::vector<std::string>>;

// The prefix of the private folder made for each query in the temporary
// directory ("quilm-import-XXXXXX", 0700).
inline constexpr const char* queryFolderPrefix = "quilm-import-";

// Copies the database (and its "-wal" and "-shm" files when present) into a
// new private folder, opens the copy read-only and runs `statement`. Fails
// with the system's error when the folder cannot be made or the database
// cannot be copied, with code 10 ("Base illisible") when the copy does not
// open, and with code 11 and SQLite's message when the statement does not
// prepare. An error while stepping ends the rows there. The folder is
// removed on every path.
Expected<Rows> queryDatabase(const std::string& databasePath, const std::string& statement);

// The largest database of another browser copied (and, apart, each of its
// "-wal" and "-shm" files): Firefox expires its history near 100 MB, and a
// decade of Chrome or Safari history is a few hundred; 1 GiB is far past
// them. A larger one is refused ("fichier trop volumineux") before anything
// is copied, so an import never fills the temporary folder.
inline constexpr uint64_t maximumDatabaseBytes = uint64_t(1) << 30;
// The largest bookmarks file (Chromium's "Bookmarks", Safari's
// "Bookmarks.plist") and Arc's sidebar read: a bookmark is an address, a
// title and a few ids, under 1 KiB; 64 MiB is tens of thousands past the
// most bookmarks anyone keeps.
inline constexpr uint64_t maximumBookmarksFileBytes = uint64_t(64) << 20;
// The largest passwords file read: a row is a site, a name and a password,
// a few hundred bytes; 64 MiB is hundreds of thousands of accounts.
inline constexpr uint64_t maximumPasswordsFileBytes = uint64_t(64) << 20;

// The whole of a regular file of at most `maximumBytes` (never a folder, a
// pipe or a device, which could block the reading); the system's error
// otherwise, "fichier trop volumineux" past the bound.
Expected<std::string> readWholeFile(const std::string& path, uint64_t maximumBytes);

// The history readers: at most 4,000 pages, newest first, with dates from
// each browser's clock.
Expected<std::vector<HistoryEntry>> readSafariHistory(const std::string& databasePath);
Expected<std::vector<HistoryEntry>> readChromiumHistory(const std::string& databasePath);
Expected<std::vector<HistoryEntry>> readFirefoxHistory(const std::string& databasePath);

// The whole text as one number, as strtod reads it in the C locale; none
// when it starts with white space, is empty or has anything after the
// number.
std::optional<double> parseDouble(std::string_view text);

// The clocks of the three families, to a date. A value that does not parse
// takes the clock's origin; a date beyond what the program can store is
// held to the nearest one it can.
Date safariDate(std::string_view text);
Date chromiumDate(std::string_view text);
Date firefoxDate(std::string_view text);
// Seconds since 1970 to a date the program can store and read back.
Date storableDate(double secondsSince1970);

// The most levels of nesting a bookmarks file may have; a deeper one is not
// read at all.
inline constexpr size_t maximumNesting = 256;

// Chromium's "Bookmarks": never fails; a missing, unreadable, malformed or
// too deeply nested file gives empty lists.
BookmarkList readChromiumBookmarks(const std::string& path, std::string_view sourceName);
BookmarkList parseChromiumBookmarks(std::string_view json, std::string_view sourceName);

// Safari's "Bookmarks.plist" (binary or XML): reads and parses the file and
// walks a dictionary at its top (another top level gives empty lists).
// Fails when the file cannot be read or parsed as a property list, or is
// nested deeper than maximumNesting.
Expected<BookmarkList> readSafariBookmarks(const std::string& path, std::string_view sourceName);
Expected<BookmarkList> parseSafariBookmarks(std::string_view bytes, std::string_view sourceName);
// One node of the property list and what is under it.
void walkSafariNode(plist_t node, const std::string& folder, std::string_view sourceName, BookmarkList& into);

// Firefox's bookmarks from "places.sqlite"; the toolbar's are essentials.
Expected<BookmarkList> readFirefoxBookmarks(const std::string& databasePath, std::string_view sourceName);


// The text as stored files keep it: valid UTF-8, cut to `limit` bytes.
std::string storableText(std::string_view text, size_t limit);
// An http or https address that stored files can hold; none otherwise.
std::optional<Url> importableAddress(std::string_view text);

}
