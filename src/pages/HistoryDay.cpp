/*
 * Filters the history first, then groups what is left by day, so a day without a kept entry does
 * not appear.
 */
#include "pages/HistoryDay.h"

#include "platform/LocaleText.h"

namespace vantrel {

std::map<Date, std::vector<HistoryEntry>> groupHistoryByDay(const std::vector<HistoryEntry>& entries, const std::string& timeZone)
{
    std::map<Date, std::vector<HistoryEntry>> days;
    for (const auto& entry : entries)
        days[startOfDay(entry.date, timeZone)].push_back(entry);
    return days;
}

std::vector<HistoryDay> historyDays(const std::vector<HistoryEntry>& entries, const std::string& query, const std::string& timeZone)
{
    std::vector<HistoryEntry> kept;
    if (query.empty()) {
        // Takes from the front, so the input must come newest first: of 1000 entries the first 400
        // stay, of 30 all 30.
        size_t count = std::min(entries.size(), HistoryDay::unfilteredLimit);
        kept.assign(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count));
    } else {
        for (const auto& entry : entries) {
            if (containsIgnoringCase(entry.title, query) || containsIgnoringCase(entry.url.absoluteString(), query))
                kept.push_back(entry);
        }
    }
    std::vector<HistoryDay> days;
    auto grouped = groupHistoryByDay(kept, timeZone);
    // The map sorts days in ascending order; walking it backwards puts the latest first.
    for (auto day = grouped.rbegin(); day != grouped.rend(); ++day)
        days.push_back({ day->first, std::move(day->second) });
    return days;
}

}
