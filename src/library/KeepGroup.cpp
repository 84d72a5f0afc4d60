/*
 * Groups keeps by site in one pass over the input, then sorts the groups by their first keep's
 * date, which is the newest only when the input comes newest first.
 */
#include "library/KeepGroup.h"

#include <algorithm>

namespace vantrel {

std::string KeepGroup::siteKey(const KeepItem& keep)
{
    if (keep.url) {
        if (auto host = siteHost(*keep.url); host && !host->empty())
            return *host;
    }
    return miscellaneousKey;
}

bool KeepGroup::isNewer(const KeepGroup& a, const KeepGroup& b)
{
    auto newest = [](const KeepGroup& group) { return group.items.empty() ? Date::min() : group.items.front().date; };
    return newest(a) > newest(b);
}

std::vector<KeepGroup> KeepGroup::groups(const std::vector<KeepItem>& keeps)
{
    std::vector<KeepGroup> result;
    for (const auto& keep : keeps) {
        std::string key = siteKey(keep);
        auto found = std::find_if(result.begin(), result.end(), [&](const KeepGroup& group) { return group.id == key; });
        if (found == result.end())
            result.push_back({ std::move(key), { keep } });
        else
            found->items.push_back(keep);
    }
    // Stable, so groups whose first keeps share a date stay in the order their sites first
    // appeared in the input.
    std::stable_sort(result.begin(), result.end(), isNewer);
    return result;
}

}
