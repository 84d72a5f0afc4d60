// The visit history seen as chrome.history and chrome.topSites see it: one
// page per address, with its newest and oldest kept visits. The history
// keeps one entry per visit, newest first.
#pragma once

#include "library/HistoryStore.h"
#include "platform/Date.h"

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel::historyPages {

// A date as Chrome gives one, in milliseconds since 1970.
double milliseconds(Date date);

// What the history holds of one address.
struct Page {
    const HistoryEntry* newest { nullptr };
    const HistoryEntry* oldest { nullptr };
    size_t visits { 0 };
};

// The pages of the history by address, with the addresses newest first.
struct Pages {
    std::unordered_map<std::string, Page> byAddress;
    std::vector<std::string> order;
};

Pages pagesOf(const std::vector<HistoryEntry>& list);

// A page as chrome.history.HistoryItem.
nlohmann::json historyItem(const Page& page);

}
