/*
 * Folds a newest-first list of visits into one page per address and turns a page into the JSON an
 * extension receives. The pages point into the list they were built from, so that list must
 * outlive them unchanged.
 */
#include "extensions/runtime/HistoryPages.h"

namespace vantrel::historyPages {

double milliseconds(Date date)
{
    return std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
}

Pages pagesOf(const std::vector<HistoryEntry>& list)
{
    Pages pages;
    for (const auto& entry : list) {
        const std::string& address = entry.url.absoluteString();
        auto [found, added] = pages.byAddress.try_emplace(address);
        // Visits at 12:00, 11:00 and 10:00 leave newest at 12:00, oldest at 10:00 and a count of
        // 3.
        Page& page = found->second;
        if (added) {
            page.newest = &entry;
            pages.order.push_back(address);
        }
        // The list runs newest first.
        page.oldest = &entry;
        ++page.visits;
    }
    return pages;
}

// A page's id stays the same while its first kept visit does.
nlohmann::json historyItem(const Page& page)
{
    return {
        { "id", page.oldest->id.text() },
        { "url", page.newest->url.absoluteString() },
        { "title", page.newest->title },
        { "lastVisitTime", milliseconds(page.newest->date) },
        { "visitCount", page.visits },
        { "typedCount", 0 },
    };
}

}
