// The shield's running totals for the active profile: trackers blocked,
// cookie banners refused, ad slots hidden, reports received, the hosts where
// most trackers were blocked and the date counting started. The page channel
// feeds it (never for private tabs); the privacy dashboard reads it. Kept in
// "privacy-stats.json" of the profile's data folder, saved 3 s after the
// last change and at quit. Main thread only.
#pragma once

#include "platform/Date.h"
#include "platform/Observable.h"
#include "storage/Debouncer.h"
#include "storage/Records.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

class PrivacyStats {
public:
    static constexpr const char* fileName = "privacy-stats.json";
    static constexpr double saveDelay = 3.0;
    // The largest "privacy-stats.json" read: four counters and one count per
    // site where trackers were met. A site's host is at most 253 characters,
    // under 300 bytes with its count; a hundred thousand such sites is more
    // than years of browsing. A larger file is moved aside unread.
    static constexpr uint64_t maximumFileBytes = uint64_t(100'000) * 300;

    struct Dependencies {
        // The folder that holds the file.
        std::string dataFolder;
        Clock clock { now };
    };

    static PrivacyStats& shared();

    // Reads the file at once; without a readable file the totals start at
    // zero from now and nothing is written before the first change. A file
    // that exists but cannot be decoded is set aside first.
    explicit PrivacyStats(Dependencies dependencies);
    ~PrivacyStats();

    PrivacyStats(const PrivacyStats&) = delete;
    PrivacyStats& operator=(const PrivacyStats&) = delete;

    // The totals; replacing them as a whole schedules no save by itself.
    Observable<PrivacyStatsData> data;
    // Delays and merges saves.
    Debouncer saver { saveDelay };

    // One tracker report of a page of `host`. Negative counts count as 0.
    void record(int64_t trackers, int64_t ads, const std::string& host);
    // One refused cookie banner.
    void recordCookie();
    // Starts the totals again from now.
    void reset();

    // At most five (host, count) pairs, highest count first.
    std::vector<std::pair<std::string, int64_t>> topFiveSites() const;
    // "4 s", "12 min", "1.5 h": trackers × 0.15 s + ads × 0.6 s.
    std::string timeSavedText() const;
    static std::string timeSavedText(int64_t trackers, int64_t ads);

    // Writes the pending save now (the quit path).
    void flush();

    const std::string& filePath() const { return m_filePath; }

private:
    void scheduleSave();

    std::string m_filePath;
    Clock m_clock;
    std::string m_quitFlushName;
};

}
