// The history entries of one calendar day, and the grouping and filtering
// the history views share.
#pragma once

#include "platform/Date.h"
#include "storage/Records.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vantrel {

struct HistoryDay {
    // The first moment of the day in the user's calendar and time zone.
    Date id;
    std::vector<HistoryEntry> entries;

    friend bool operator==(const HistoryDay&, const HistoryDay&) = default;

    // Without a query, at most this many of the newest entries are shown.
    static constexpr size_t unfilteredLimit = 400;
};

// The entries by the start of their day in `timeZone` (empty: the system's);
// within a day they keep their input order. Key order means nothing.
std::map<Date, std::vector<HistoryEntry>> groupHistoryByDay(const std::vector<HistoryEntry>& entries, const std::string& timeZone = {});

// The days the history page shows for `query`: the newest 400 entries when
// it is empty (no trimming), else every entry whose title or address
// contains it ignoring case; latest day first.
std::vector<HistoryDay> historyDays(const std::vector<HistoryEntry>& entries, const std::string& query, const std::string& timeZone = {});

}
