/*
 * Copies another browser's data in two stages that share only a Reading. The first walks the
 * profile folders and collects bookmarks, bar addresses and history without touching a store. The
 * second merges those lists into the stores and fills in the counts. The asynchronous entry point
 * runs the first stage on a worker thread and posts the second to the main queue. Failures travel
 * inside the report, so a partial reading is still merged.
 */
#include "library/BrowserImporter.h"

#include "browser/BrowserStore.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "library/ImportReaders.h"
#include "platform/FileSystem.h"
#include "platform/MainQueue.h"

#include <cerrno>
#include <thread>
#include <unordered_map>

namespace vantrel::BrowserImporter {

namespace {

// Moves the elements out, so the source list must not be used afterwards. Adding at the end keeps
// profiles in reading order, which later decides which duplicate comes first.
void append(BookmarkList& list, Reading& reading)
{
    reading.bookmarks.insert(reading.bookmarks.end(), std::make_move_iterator(list.bookmarks.begin()),
        std::make_move_iterator(list.bookmarks.end()));
    reading.essentials.insert(reading.essentials.end(), std::make_move_iterator(list.essentials.begin()),
        std::make_move_iterator(list.essentials.end()));
}

void append(std::vector<HistoryEntry>& entries, Reading& reading)
{
    reading.history.insert(reading.history.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
}

// A refusal by the system goes to needsDiskAccess; every other failure
// replaces the message of the one before.
void classify(const Error& error, Report& report)
{
    if (error.domain == systemErrorDomain && (error.code == EPERM || error.code == EACCES)) {
        report.needsDiskAccess = true;
        return;
    }
    report.error = error.message;
}

// The steps of one profile, in order; the first failure ends them.
std::optional<Error> readProfile(SourceBrowser source, const std::string& folder, const Options& options, Reading& reading)
{
    // Handed to the bookmark readers along with the path; the history readers do not take it.
    std::string_view name = displayName(source);
    switch (family(source)) {
    case SourceFamily::safari:
        if (options.bookmarks) {
            auto list = readSafariBookmarks(joinPath(folder, "Bookmarks.plist"), name);
            if (!list)
                return list.error();
            append(*list, reading);
        }
        // Reached only if the bookmarks were read or not asked for. When history then fails, the
        // bookmarks already appended stay in the reading.
        if (options.history) {
            auto entries = readSafariHistory(joinPath(folder, "History.db"));
            if (!entries)
                return entries.error();
            append(*entries, reading);
        }
        break;
    case SourceFamily::chromium:
        if (options.bookmarks) {
            // This reader returns a plain list with no error to test, so bookmarks cannot end a
            // Chromium profile early.
            auto list = readChromiumBookmarks(joinPath(folder, "Bookmarks"), name);
            append(list, reading);
        }
        // A profile kept for its bookmarks alone may have no history file:
        // there is then no history to read, which is no failure.
        if (std::string history = joinPath(folder, "History"); options.history && fileExists(history)) {
            auto entries = readChromiumHistory(history);
            if (!entries)
                return entries.error();
            append(*entries, reading);
        }
        break;
    case SourceFamily::firefox: {
        std::string database = joinPath(folder, "places.sqlite");
        if (options.bookmarks) {
            auto list = readFirefoxBookmarks(database, name);
            if (!list)
                return list.error();
            append(*list, reading);
        }
        if (options.history) {
            auto entries = readFirefoxHistory(database);
            if (!entries)
                return entries.error();
            append(*entries, reading);
        }
        break;
    }
    }
    return std::nullopt;
}

}

Targets Targets::shared()
{
    return Targets { BookmarkStore::shared(), HistoryStore::shared(), BrowserStore::shared() };
}

Reading read(SourceBrowser source, const SourcePlaces& places, const Options& options)
{
    Reading reading;
    // With two profiles, a failure in the first is noted in the report and the second is still
    // read.
    for (const auto& folder : profileFolders(source, places)) {
        if (auto failure = readProfile(source, folder, options, reading))
            classify(*failure, reading.report);
    }
    return reading;
}

Report merge(const Reading& reading, const Options& options, Targets targets)
{
    // Starts from the reading's report to keep its failure fields; the counts are filled in below.
    Report report = reading.report;
    report.bookmarks = static_cast<int>(targets.bookmarks.merge(reading.bookmarks));
    report.history = static_cast<int>(targets.history.mergeImported(reading.history));
    if (options.essentials) {
        // The first bookmark read of each address.
        std::unordered_map<std::string, const Bookmark*> byAddress;
        // emplace keeps the entry already there for a repeated address. The pointers stay valid
        // because the reading is const here and outlives the map.
        for (const auto& bookmark : reading.bookmarks)
            byAddress.emplace(bookmark.url.absoluteString(), &bookmark);
        std::vector<Favorite> favorites;
        // The cap is on addresses looked at, not favorites found: of 12 addresses the first 8 are
        // tried, and if 2 of those match no bookmark, 6 are passed on and the ninth is not tried.
        size_t lookedAt = std::min(reading.essentials.size(), essentialsLookedAt);
        for (size_t index = 0; index < lookedAt; ++index) {
            auto found = byAddress.find(reading.essentials[index]);
            if (found != byAddress.end())
                favorites.push_back(Favorite { Uuid::random(), found->second->title, found->second->url });
        }
        report.essentials = targets.browser.importFavorites(favorites);
    }
    return report;
}

void run(SourceBrowser source, const Options& options, std::function<void(Report)> completion)
{
    // The shared stores are obtained here, on the calling thread, before the worker starts.
    run(source, options, SourcePlaces::current(), Targets::shared(), std::move(completion));
}

void run(SourceBrowser source, const Options& options, const SourcePlaces& places, Targets targets, std::function<void(Report)> completion)
{
    // A thread of its own for each run: the files are read, copied and
    // queried there, and nothing but the reading crosses back.
    std::thread([source, options, places, targets, completion = std::move(completion)]() mutable {
        // Held by shared pointer so that the posted closure carries the lists without copying
        // them.
        auto reading = std::make_shared<Reading>(read(source, places, options));
        MainQueue::post([reading, options, targets, completion = std::move(completion)] {
            Report report = merge(*reading, options, targets);
            // An empty completion is allowed; the merge has already been done by then.
            if (completion)
                completion(report);
        });
    }).detach();
}

}
