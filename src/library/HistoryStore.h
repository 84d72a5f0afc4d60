// The visit history of the current profile: one HistoryEntry per recorded
// page visit, newest first, kept in "history.json" of the profile's data
// folder and saved 4.0 s after the last change. The web layer records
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

#include <cstddef>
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
    // entry goes first and the list is cut to the newest 4,000.
    void recordVisit(const Url& url, const std::string& title);
    // A title that came after the visit was recorded: the newest entry of
    // this URL among the newest `reach` entries takes it (its id and date
    // stay). Answers whether one did.
    bool giveTitle(const Url& url, const std::string& title, size_t reach);
    // Removes every entry with this id.
    void remove(const Uuid& id);
    // Removes the entries dated at or after the cut-off, or all of them.
    void clear(std::optional<Date> cutOff = std::nullopt);

    // The newest entry of each absolute URL whose title or URL contains the
    // query (case-insensitively), newest first, at most `limit` of them.
    std::vector<HistoryEntry> search(std::string_view query, size_t limit) const;

    // Writes the list as it stands now, dropping any pending save (the quit
    // path and the clearing of browsing data).
    void saveNow();

    const std::string& filePath() const { return m_filePath; }

private:
    // The lower-cased title and URL of each entry, in list order, kept until
    // the list changes: search runs on every keystroke of the command bar.
    struct FoldedEntry {
        std::string title;
        std::string url;
    };
    static FoldedEntry fold(const HistoryEntry& entry);
    const std::vector<FoldedEntry>& foldedEntries() const;
    // Replaces the list with one of the store's own changes, keeping the
    // search keys of the entries that stay, so a visit does not make the
    // next keystroke fold the whole history again.
    template<typename UpdateKeys>
    void assignOwnChange(std::vector<HistoryEntry> list, UpdateKeys updateKeys);
    template<typename Predicate>
    void removeEntries(Predicate removed);
    void scheduleSave();

    std::string m_filePath;
    Clock m_clock;
    mutable std::vector<FoldedEntry> m_folded;
    mutable bool m_foldedValid { false };
    bool m_assigningOwnChange { false };
};


}
