// The current profile's downloaded files and the live state of the ones still
// running, kept newest first in "downloads.json" of the profile's data
// folder. The web layer registers a download when it starts and ends it when
// it finishes or fails; while any runs the store polls its progress four
// times a second. The downloads of private and ghost tabs are listed for the
// run and never written. The downloads button and panel observe items and
// pulse. Main thread only.
#pragma once

#include "platform/MainQueue.h"
#include "platform/Observable.h"
#include "platform/Uuid.h"
#include "storage/Records.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

// A download the engine is running, as the store sees it. The web layer
// implements it over its engine's download object.
class RunningDownload {
public:
    virtual ~RunningDownload() = default;
    // The fraction done, or none while the size was not announced.
    virtual std::optional<double> fractionCompleted() const = 0;
    virtual int64_t completedBytes() const = 0;
    // Stops the transfer; the engine then reports a failure, which the store
    // ignores because the entry is already ended.
    virtual void cancel() = 0;
};

class DownloadStore {
public:
    struct Dependencies {
        // The folder that holds "downloads.json".
        std::string dataFolder;
    };

    // The file keeps at most this many entries, the newest.
    static constexpr size_t savedLimit = 200;
    static constexpr double pollInterval = 0.25;
    // The largest "downloads.json" read: the file holds at most savedLimit
    // records, each an id, a name, a path of at most 4 KiB, a host, a date
    // and two numbers: 8 KiB each. A larger file is moved aside unread.
    static constexpr uint64_t maximumFileBytes = uint64_t(savedLimit) * 8192;

    static DownloadStore& shared();

    // Reads the file at once. An entry still "active" there was cut off by
    // the end of the last run and loads as failed; a private entry that an
    // earlier version wrote is dropped, and the file written without it.
    explicit DownloadStore(Dependencies dependencies);
    ~DownloadStore();

    DownloadStore(const DownloadStore&) = delete;
    DownloadStore& operator=(const DownloadStore&) = delete;

    // Newest first; not capped in memory.
    ObservableRef<std::vector<DownloadItem>> items;
    // Raised by one for every download that starts; only its changes matter.
    Observable<int64_t> pulse { 0 };

    void insert(DownloadItem item);
    // The running download of an entry; the store polls it until finish.
    void setLive(const Uuid& id, std::unique_ptr<RunningDownload> download);
    bool isLive(const Uuid& id) const { return m_live.count(id) != 0; }
    bool isPolling() const { return m_timer.has_value(); }

    void startPolling();
    // One tick of the progress timer (public so that tests can step it
    // without waiting on the clock).
    void pollOnce();
    // Writes the newest savedLimit entries that did not come from a private
    // or ghost tab (those are never written).
    void save() const;
    // Ends a download as done (with the file's size on disk) or failed, then
    // saves. An unknown id only leaves the live map.
    void finish(const Uuid& id, bool ok);
    void cancel(const Uuid& id);
    // Removes every entry that is not running (dated at or after `since`
    // when given); the caller saves.
    void clear(std::optional<Date> since = std::nullopt);
    // Removes one entry that is not running, then saves; answers whether
    // one was removed.
    bool erase(const Uuid& id);

    // Whoever asks (an extension, by its id) keeps the flying icon of new
    // downloads from showing until it lets go.
    void setFlyerHiddenBy(const std::string& owner, bool hidden);
    bool isFlyerHidden() const { return !m_flyerHiders.empty(); }

    std::vector<DownloadItem> active() const;
    // The mean progress of the running entries; 1 when none runs.
    double overallProgress() const;

    const std::string& filePath() const { return m_filePath; }

private:
    std::string m_filePath;
    std::map<Uuid, std::unique_ptr<RunningDownload>> m_live;
    std::optional<MainQueueWork> m_timer;
    std::set<std::string> m_flyerHiders;
    // Lets a tick that is already queued see that the store is gone.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
