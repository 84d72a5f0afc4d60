/*
 * Filters the stored bookmarks for the page and derives its folder chips, working only on the list
 * passed in and keeping no state.
 */
#include "pages/BookmarkMatching.h"

#include "platform/LocaleText.h"
#include "platform/Localize.h"

#include <algorithm>
#include <set>

namespace vantrel {

std::vector<std::string> BookmarkMatching::folders(const std::vector<Bookmark>& items)
{
    // The set both drops duplicates and sorts, which fixes the chip order.
    std::set<std::string> distinct;
    for (const auto& item : items)
        distinct.insert(item.folder);
    return { distinct.begin(), distinct.end() };
}

std::vector<Bookmark> BookmarkMatching::matches(const std::vector<Bookmark>& items, const std::optional<std::string>& folder, const std::string& query)
{
    std::vector<Bookmark> result;
    for (const auto& item : items) {
        // No folder lets every bookmark through, whereas an empty folder name keeps only the
        // bookmarks without one.
        if (folder && *folder != item.folder)
            continue;
        if (query.empty() || containsIgnoringCase(item.title, query) || containsIgnoringCase(item.url.absoluteString(), query))
            result.push_back(item);
    }
    return result;
}

std::string BookmarkMatching::chipLabel(const std::string& folder)
{
    return folder.empty() ? std::string(L("Sans dossier")) : folder;
}

}
