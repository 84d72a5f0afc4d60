// The Logbook of closed tabs of the current profile: one LogbookEntry per
// closed tab, newest first, with its web-page sub-tabs nested inside, kept in
// "logbook.json" of the profile's data folder and written at once after every
// change. The browser store records closing tabs through the LogbookSink this
// store registers; the library pages list, reopen, delete and clear entries.
// Views follow entries.changed(). Main thread only.
#pragma once

#include "browser/LogbookSink.h"
#include "platform/Date.h"
#include "platform/Observable.h"
#include "platform/Uuid.h"
#include "storage/Records.h"

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

class BrowserStore;
class BrowserTab;

class LogbookStore final : public LogbookSink {
public:
    struct Dependencies {
        // The folder that holds "logbook.json".
        std::string dataFolder;
        Clock clock { now };
        // The browser store whose closing tabs this Logbook records; the
        // store registers itself as its sink for its own lifetime.
        BrowserStore* browser { nullptr };
    };

    static constexpr size_t maximumEntries = 1500;
    // The largest "logbook.json" read: the most entries kept, each a closed
    // tab (an address and a title, a few hundred bytes) with the sub-tabs it
    // had; 32 KiB each leaves room for a hundred sub-tabs on every entry. A
    // larger file is moved aside unread.
    static constexpr uint64_t maximumFileBytes = uint64_t(maximumEntries) * 32 * 1024;

    // The process-wide Logbook over the current profile's data folder,
    // created on first use and registered with BrowserStore::shared().
    static LogbookStore& shared();

    // Reads the file at once; a file that cannot be decoded is set aside
    // ("<name>.corrupt-<stamp>") and the Logbook starts empty.
    explicit LogbookStore(Dependencies dependencies);
    ~LogbookStore() override;

    LogbookStore(const LogbookStore&) = delete;
    LogbookStore& operator=(const LogbookStore&) = delete;

    // Newest first. Assigning an equal list does not notify.
    Observable<std::vector<LogbookEntry>> entries;

    // Records a closed tab in front; one entry past the cap falls off the
    // end. Sub-tabs that show a built-in page are left out with everything
    // under them.
    void add(const ClosedTab& tab) override;
    void add(const BrowserTab& tab);

    // Recreates the entry's tab first among the current top-level tabs
    // (private in private mode), selects it, rebuilds its sub-tabs under it
    // and removes the entry.
    void reopen(const LogbookEntry& entry, BrowserStore& browser);
    // Reopens the newest entry; nothing when the Logbook is empty.
    void reopenLatest(BrowserStore& browser) override;

    // Removes every entry with this id.
    void remove(const Uuid& id);
    void clear();

    const std::string& filePath() const { return m_filePath; }

private:
    LogbookEntry makeEntry(const ClosedTab& tab) const;
    static void reopenChildren(const std::vector<LogbookEntry>& children, const std::shared_ptr<BrowserTab>& parent, BrowserStore& browser);
    void save() const;

    std::string m_filePath;
    Clock m_clock;
    BrowserStore* m_browser;
};

}
