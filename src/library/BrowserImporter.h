// Importing another browser's bookmarks, visit history and bar favourites
// ("essentials") into the current profile. The reading happens on a worker
// thread and touches no store; the merge happens back on the main loop,
// into the bookmarks, the history and the browser's favorites. The settings'
// import pane and the onboarding start it; a run keeps nothing afterwards.
//
//   BrowserImporter::run(SourceBrowser::firefox, {}, [](BrowserImporter::Report report) { ... });
#pragma once

#include "library/SourceBrowser.h"
#include "platform/Error.h"
#include "storage/Records.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class BookmarkStore;
class BrowserStore;
class HistoryStore;

namespace BrowserImporter {

// What to bring over.
struct Options {
    bool bookmarks { true };
    bool history { true };
    // The bookmarks of the source's bar become favorites (read with the
    // bookmarks only).
    bool essentials { true };

    friend bool operator==(const Options&, const Options&) = default;
};

// How much a run added, and what kept it from reading everything.
struct Report {
    int bookmarks { 0 };
    int history { 0 };
    int essentials { 0 };
    // At least one file was refused by the system (no permission).
    bool needsDiskAccess { false };
    // The message of the last other failure met while reading.
    std::optional<std::string> error {};

    friend bool operator==(const Report&, const Report&) = default;
};

// One profile's bookmarks and the address texts of those in its bar.
struct BookmarkList {
    std::vector<Bookmark> bookmarks;
    std::vector<std::string> essentials;
};

// What the reading gives the merge: the report's failure fields (counts 0)
// and the lists in reading order.
struct Reading {
    Report report;
    std::vector<Bookmark> bookmarks;
    std::vector<std::string> essentials;
    std::vector<HistoryEntry> history;
};

// The stores a run merges into.
struct Targets {
    BookmarkStore& bookmarks;
    HistoryStore& history;
    BrowserStore& browser;

    // The shared stores of the running program.
    static Targets shared();
};

// Error domain of the system's file errors; the code is errno.
inline constexpr const char* systemErrorDomain = "POSIX";
// The program's own codes: the copied database does not open, a statement
// does not prepare, a file that cannot be read as what it should be.
inline constexpr int databaseUnreadableCode = 10;
inline constexpr int statementFailedCode = 11;
inline constexpr int fileUnreadableCode = 12;

// A system file error with its French message ("« History » : accès refusé").
Error systemError(int error, const std::string& path);

// Reads every profile of `source` found in `places`, synchronously, on any
// thread. The first failure of a profile ends that profile only.
Reading read(SourceBrowser source, const SourcePlaces& places, const Options& options);

// Merges a reading into the stores: bookmarks, history, then (when asked)
// at most 8 bar bookmarks as favorites. Main thread.
Report merge(const Reading& reading, const Options& options, Targets targets);

// Reads on a worker thread and merges on the main loop, then hands the
// report to `completion` there. Never fails: failures are in the report.
void run(SourceBrowser source, const Options& options, std::function<void(Report)> completion);
void run(SourceBrowser source, const Options& options, const SourcePlaces& places, Targets targets,
    std::function<void(Report)> completion);

// The most bar bookmarks looked at for favorites in one run.
inline constexpr size_t essentialsLookedAt = 8;

}

}
