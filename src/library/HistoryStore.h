// The visit history of the current profile: one HistoryEntry per recorded
// page visit, newest first, kept in "history.json" of the profile's data
// folder and saved 4.0 s after the last change, or sooner once the oldest
// unsaved change has waited the debouncer's bound. The web layer records
// visits; the library pages, the command bar and the agents read, search and
// edit it. Views follow entries.changed(). Main thread only.
#pragma once

#include "platform/TextSearch.h"

#include "platform/Date.h"
#include "platform/Observable.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "storage/Debouncer.h"
#include "storage/Records.h"

#include <sigc++/signal.h>

#include <cstddef>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class HistoryStore {
public:
    struct Dependencies {
        // The folder that holds "history.json".
        std::string dataFolder;
        Clock clock { now };
    };

    static constexpr const char* fileName = "history.json";
    static constexpr size_t maximumEntries = 4000;
    // What an import may leave: more than the visits keep.
    static constexpr size_t maximumImportedEntries = 10000;
    // The largest "history.json" read: the most entries the list keeps, at
    // 4 KiB each (an entry is an id, a date, an address and a title, a few
    // hundred bytes as people browse). A larger file is refused unread.
    static constexpr uint64_t maximumFileBytes = uint64_t(maximumImportedEntries) * 4096;
    static constexpr double saveDelay = 4.0;

    // The process-wide store over the current profile's data folder, created
    // on first use. Creating it registers its pending save as a quit flush.
    static HistoryStore& shared();

    // Reads the file at once; a file that cannot be decoded is set aside
    // ("<name>.corrupt-<stamp>") and the history starts empty.
    explicit HistoryStore(Dependencies dependencies);
    ~HistoryStore();

    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Newest first. Assigning a list equal to the current one does not
    // notify; assigning schedules no save (the importer writes the file
    // itself).
    Observable<std::vector<HistoryEntry>> entries;
    Debouncer saver { saveDelay };

    // Records a visit of an http or https page (anything else is ignored):
    // a repeat of the newest URL only takes the new title; otherwise a new
    // entry goes first and the list is cut to the newest 4,000. A title
    // longer than any page's is cut to the stored files' limit.
    void recordVisit(const Url& url, const std::string& title);
    // A title that came after the visit was recorded: the newest entry of
    // this URL among the newest `reach` entries takes it (its id and date
    // stay). Answers whether one did. The title is cut like a recorded one.
    bool giveTitle(const Url& url, const std::string& title, size_t reach);
    // Adds the imported entries whose absolute URL is neither stored nor
    // earlier in the batch, sorts the whole list newest first (entries of
    // equal date keep their order), keeps the newest 10,000 and writes the
    // file at once. Returns how many were added.
    size_t mergeImported(const std::vector<HistoryEntry>& imported);
    // Records a visit of an http or https page at a given date (an
    // extension adding a page): the entry goes where its date puts it among
    // the newest first, past the newest 4,000 it is not kept. Answers
    // whether it was kept.
    bool addVisit(const Url& url, const std::string& title, Date date);
    // Removes every entry with this id.
    void remove(const Uuid& id);
    // Removes every visit of this absolute URL.
    void removeURL(const Url& url);
    // Removes the entries dated from `start` (included) to `end` (not).
    void removeRange(Date start, Date end);
    // Removes the entries dated at or after the cut-off, or all of them.
    void clear(std::optional<Date> cutOff = std::nullopt);

    // A new entry was recorded (a repeat of the newest URL that only takes
    // a new title is none).
    sigc::signal<void(const HistoryEntry&)>& visitRecorded() { return m_visitRecorded; }
    // Entries were removed by one of the store's own removals, given as
    // they were.
    sigc::signal<void(const std::vector<HistoryEntry>&)>& visitsRemoved() { return m_visitsRemoved; }

    // The newest entry of each absolute URL whose title or URL contains the
    // query (case-insensitively), newest first, at most `limit` of them.
    std::vector<HistoryEntry> search(std::string_view query, size_t limit) const;

    // Writes the list as it stands now, dropping any pending save (the quit
    // path and the clearing of browsing data).
    void saveNow();

    const std::string& filePath() const { return m_filePath; }

private:
    // The search keys of one entry: its lower-cased title and URL, and what
    // they were made from (the entry's id and a hash of its title and URL),
    // so that keys survive a list assigned from outside whose entries stay.
    struct FoldedEntry {
        Uuid id;
        size_t sourceHash { 0 };
        std::string title;
        std::string url;
    };
    static size_t sourceHash(std::string_view title, std::string_view url);
    static size_t sourceHash(const HistoryEntry& entry);
    static FoldedEntry fold(const HistoryEntry& entry);
    // The keys, in list order, folded on a worker thread from the list read
    // at start and then kept current with every change: search runs on
    // every keystroke, and no keystroke, the first one included, may fold
    // the whole history on the main thread. Without keys from the worker
    // they are folded here at the first search.
    const std::vector<FoldedEntry>& foldedEntries() const;
    // Brings the keys up to date after a list assigned from outside (the
    // importer) or changed while the worker folded: keys of entries that
    // stayed are kept, new ones folded.
    void refreshKeysAfterOutsideChange() const;
    void foldInBackground() const;
    // Changes the list in place with one of the store's own changes, and
    // the keys alongside it.
    template<typename ChangeList, typename ChangeKeys>
    void changeOwnList(ChangeList changeList, ChangeKeys changeKeys);
    template<typename Predicate>
    void removeEntries(Predicate removed);
    void scheduleSave();

    std::string m_filePath;
    Clock m_clock;
    mutable std::vector<FoldedEntry> m_folded;
    mutable std::future<std::vector<FoldedEntry>> m_pendingKeys;
    // Whether the list changed since the worker took its copy: its keys are
    // then brought up to date when they are taken.
    mutable bool m_changedWhileFolding { false };
    mutable bool m_foldedValid { false };
    bool m_changingOwnList { false };
    sigc::signal<void(const HistoryEntry&)> m_visitRecorded;
    sigc::signal<void(const std::vector<HistoryEntry>&)> m_visitsRemoved;
};


}
