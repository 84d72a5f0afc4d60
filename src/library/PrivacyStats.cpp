/*
 * Loads a profile's blocking totals, updates them and writes them back after a delay. Each change
 * copies the current totals, edits the copy, puts it back in the observable as a whole and then
 * schedules a save. The constructor also registers a flush for the quit path, which the destructor
 * takes out again.
 */
#include "library/PrivacyStats.h"

#include "platform/AppLifecycle.h"
#include "platform/FileSystem.h"
#include "storage/DataFolders.h"
#include "storage/SaveJSON.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>

namespace vantrel {

namespace {

PrivacyStatsData freshTotals(Date since)
{
    PrivacyStatsData totals;
    totals.since = since;
    return totals;
}

}

PrivacyStats& PrivacyStats::shared()
{
    static PrivacyStats* instance = new PrivacyStats(Dependencies { dataRoot() });
    return *instance;
}

// The object's address in the flush name keeps two instances from sharing one registration.
PrivacyStats::PrivacyStats(Dependencies dependencies)
    : m_filePath(joinPath(dependencies.dataFolder, fileName))
    , m_clock(dependencies.clock ? std::move(dependencies.clock) : Clock(now))
    , m_quitFlushName("PrivacyStats.saver." + std::to_string(reinterpret_cast<uintptr_t>(this)))
{
    data.setSilently(loadJSONFrom(m_filePath, decodePrivacyStats, maximumFileBytes).value_or(freshTotals(m_clock())));
    // Reports of the last three seconds before quitting are not lost.
    AppLifecycle::addSaveFlush(m_quitFlushName, [this] { flush(); });
}

PrivacyStats::~PrivacyStats()
{
    // The registered callback holds this object's pointer, so it must not outlive the object.
    AppLifecycle::removeQuitFlush(m_quitFlushName);
}

void PrivacyStats::record(int64_t trackers, int64_t ads, const std::string& host)
{
    trackers = std::max<int64_t>(trackers, 0);
    ads = std::max<int64_t>(ads, 0);
    auto totals = data.get();
    totals.trackers += trackers;
    totals.ads += ads;
    // A report with both counts at 0 still counts as a page.
    totals.pages += 1;
    // A host without trackers gets no entry, so the list never holds a 0.
    if (trackers >= 1)
        totals.topSites[host] += trackers;
    data.set(std::move(totals));
    scheduleSave();
}

void PrivacyStats::recordCookie()
{
    auto totals = data.get();
    totals.cookies += 1;
    data.set(std::move(totals));
    scheduleSave();
}

void PrivacyStats::reset()
{
    data.set(freshTotals(m_clock()));
    scheduleSave();
}

std::vector<std::pair<std::string, int64_t>> PrivacyStats::topFiveSites() const
{
    const auto& sites = data.get().topSites;
    std::vector<std::pair<std::string, int64_t>> pairs(sites.begin(), sites.end());
    // The stable sort leaves hosts with equal counts in the order topSites gave them.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (pairs.size() > 5)
        pairs.resize(5);
    return pairs;
}

std::string PrivacyStats::timeSavedText() const
{
    return timeSavedText(data.get().trackers, data.get().ads);
}

std::string PrivacyStats::timeSavedText(int64_t trackers, int64_t ads)
{
    // 1000 trackers and 500 ads give 150 + 300 = 450 seconds, shown as "7 min" because the cast
    // drops the fraction.
    double seconds = static_cast<double>(trackers) * 0.15 + static_cast<double>(ads) * 0.6;
    if (seconds < 60)
        return std::to_string(static_cast<int64_t>(seconds)) + " s";
    if (seconds < 3600)
        return std::to_string(static_cast<int64_t>(seconds / 60)) + " min";
    // A point as the decimal separator whatever the process locale says
    // (printf would write "1,5" under a French locale).
    char text[G_ASCII_DTOSTR_BUF_SIZE];
    g_ascii_formatd(text, sizeof text, "%.1f", seconds / 3600);
    return std::string(text) + " h";
}

void PrivacyStats::flush()
{
    saver.flush();
}

void PrivacyStats::scheduleSave()
{
    // The totals and path are captured by value, so the save writes the totals as they were when
    // it was scheduled.
    saver.schedule([snapshot = data.get(), path = m_filePath] { saveJSONTo(snapshot, path); });
}

}
