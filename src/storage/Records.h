// The records kept in a profile's data folder and their one codec. Stores
// hold these plain values and hand them to saveJSON / loadJSON; the stored
// form (compact JSON, "\/", whole-second UTC dates, upper-case UUIDs,
// optional keys left out) is written and read here only.
//
// Decoding is strict, file by file: a record that lacks a required key,
// holds a value of the wrong JSON type, an unknown enumeration value, a date
// of another form or a URL that does not parse fails the whole file (none),
// and the store starts from its fallback. Unknown keys are ignored (their
// values must still be well-formed JSON).
//
// Texts past their length limits (storage/StoredLimits.h) are cut, or refuse
// the record that holds them; the other records load, and a DecodeCutWatch
// on the decoding thread hears of it so the loader keeps the file aside.
#pragma once

#include "platform/Date.h"
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

inline constexpr const char* logbookFileName = "logbook.json";
inline constexpr const char* historyFileName = "history.json";
inline constexpr const char* bookmarksFileName = "bookmarks.json";
inline constexpr const char* boostsFileName = "boosts.json";
inline constexpr const char* downloadsFileName = "downloads.json";
inline constexpr const char* extensionsFileName = "extensions.json";
inline constexpr const char* tvChannelsFileName = "tv-channels.json";
inline constexpr const char* tvRecentsFileName = "tv-recents.json";
inline constexpr const char* keepsFileName = "notebook-keeps.json";
inline constexpr const char* notesFileName = "notebook-notes.json";
inline constexpr const char* zapsFileName = "zaps.json";
inline constexpr const char* privacyStatsFileName = "privacy-stats.json";

// A closed tab, with the sub-tabs it had (nested to any depth).
struct LogbookEntry {
    Uuid id;
    std::string title;
    std::optional<Url> url; // None when the tab had no address.
    Date closedAt;
    std::vector<LogbookEntry> children;

    friend bool operator==(const LogbookEntry&, const LogbookEntry&) = default;
};

// One visited page.
struct HistoryEntry {
    Uuid id;
    Url url;
    std::string title;
    Date date;

    friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

struct Bookmark {
    Uuid id;
    std::string title;
    Url url;
    std::string folder; // "Vantrel" for a bookmark made in the browser.
    std::string source; // "Vantrel", or the origin of an imported one.

    friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

// Per-site page tweaks; boosts.json maps a site host (without "www.") to the
// boost of every host whose boost is not neutral.
struct Boost {
    bool dark { false };
    bool readable { false };
    bool calm { false };
    double zoom { 1.0 };
    std::string css {};

    // All switches off, zoom 1.0 and style text that is only white space.
    bool isNeutral() const;

    friend bool operator==(const Boost&, const Boost&) = default;
};

struct DownloadItem {
    enum class State { Active, Done, Failed };

    Uuid id;
    std::string name;
    std::string path;
    std::string source; // Site host without "www."; empty when there was none.
    Date date;
    State state { State::Active };
    int64_t bytes { 0 };
    double progress { 0 }; // 0 to 1.
    // Known for this run only and never written: the file keeps the eight
    // fields above. The address an ordinary download came from (what
    // extensions are told); always empty for a private one.
    std::string url;
    // Started in a private or ghost tab: listed for this run, never written.
    bool isPrivate { false };

    friend bool operator==(const DownloadItem&, const DownloadItem&) = default;
};

// "active", "done", "failed".
const char* rawValue(DownloadItem::State state);
std::optional<DownloadItem::State> downloadStateFromRawValue(std::string_view text);

struct InstalledExtension {
    std::string id; // Store id, or "local-…" for a developer's folder.
    std::string name;
    bool enabled { false };
    std::string folder; // Its unpacked folder inside "Extensions".

    friend bool operator==(const InstalledExtension&, const InstalledExtension&) = default;
};

// A tile of the TV mode's channel wall.
struct TVChannel {
    std::string id;
    std::string name;
    Url url;
    std::string start; // "#RRGGBB", first colour of the gradient.
    std::string end;   // "#RRGGBB", second colour.
    bool enabled { false };
    std::optional<std::string> logoPath;
    std::optional<std::string> backdropPath;

    friend bool operator==(const TVChannel&, const TVChannel&) = default;
};

// An entry of the TV mode's shelf of recently watched pages.
struct TVRecent {
    std::string title;
    Url url;
    std::optional<std::string> channelID;
    Date date;
    std::optional<std::string> thumb; // JPEG file name in "Media".

    friend bool operator==(const TVRecent&, const TVRecent&) = default;
};

// A passage kept in the Notebook.
struct KeepItem {
    Uuid id;
    std::string text;
    std::optional<Url> url;
    std::string pageTitle;
    Date date;
    std::string note;
    std::string color { "ice" };

    friend bool operator==(const KeepItem&, const KeepItem&) = default;
};

// A note the user writes in the Notebook.
struct PersonalNote {
    Uuid id;
    std::string title;
    std::string body;
    Date date;

    friend bool operator==(const PersonalNote&, const PersonalNote&) = default;
};

// A page element the user removed from a site for good.
struct ZapRule {
    Uuid id;
    std::string host; // Without a leading "www.".
    std::string selector;
    Date date;

    friend bool operator==(const ZapRule&, const ZapRule&) = default;
};

// The content shield's counters.
struct PrivacyStatsData {
    int64_t trackers { 0 };
    int64_t cookies { 0 };
    int64_t ads { 0 };
    int64_t pages { 0 };
    Date since;
    std::map<std::string, int64_t> topSites; // Count per site host.

    friend bool operator==(const PrivacyStatsData&, const PrivacyStatsData&) = default;
};

// The stored form of each file's value; none when a number is not finite
// (then nothing is written and the file keeps what it held).
std::optional<std::string> encodeJSON(const std::vector<LogbookEntry>& entries);
std::optional<std::string> encodeJSON(const std::vector<HistoryEntry>& entries);
std::optional<std::string> encodeJSON(const std::vector<Bookmark>& bookmarks);
std::optional<std::string> encodeJSON(const std::map<std::string, Boost>& boosts);
std::optional<std::string> encodeJSON(const std::vector<DownloadItem>& downloads);
std::optional<std::string> encodeJSON(const std::vector<InstalledExtension>& extensions);
std::optional<std::string> encodeJSON(const std::vector<TVChannel>& channels);
std::optional<std::string> encodeJSON(const std::vector<TVRecent>& recents);
std::optional<std::string> encodeJSON(const std::vector<KeepItem>& keeps);
std::optional<std::string> encodeJSON(const std::vector<PersonalNote>& notes);
std::optional<std::string> encodeJSON(const std::vector<ZapRule>& zaps);
std::optional<std::string> encodeJSON(const PrivacyStatsData& stats);

// One strict decoder per file; none when any record fails.
std::optional<std::vector<LogbookEntry>> decodeLogbook(std::string_view text);
std::optional<std::vector<HistoryEntry>> decodeHistory(std::string_view text);
std::optional<std::vector<Bookmark>> decodeBookmarks(std::string_view text);
std::optional<std::map<std::string, Boost>> decodeBoosts(std::string_view text);
// A download still "active" in the file was cut off by the end of the run
// that wrote it: it comes back "failed".
std::optional<std::vector<DownloadItem>> decodeDownloads(std::string_view text);
std::optional<std::vector<InstalledExtension>> decodeExtensions(std::string_view text);
std::optional<std::vector<TVChannel>> decodeTVChannels(std::string_view text);
std::optional<std::vector<TVRecent>> decodeTVRecents(std::string_view text);
std::optional<std::vector<KeepItem>> decodeKeeps(std::string_view text);
std::optional<std::vector<PersonalNote>> decodeNotes(std::string_view text);
std::optional<std::vector<ZapRule>> decodeZaps(std::string_view text);
std::optional<PrivacyStatsData> decodePrivacyStats(std::string_view text);

}
