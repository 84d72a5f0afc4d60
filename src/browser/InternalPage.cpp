#include "browser/InternalPage.h"

#include <array>
#include <utility>

namespace vantrel {

namespace {

constexpr std::array<std::pair<InternalPage, std::string_view>, 6> pages { {
    { InternalPage::newTab, "newTab" },
    { InternalPage::notebook, "notebook" },
    { InternalPage::history, "history" },
    { InternalPage::logbook, "logbook" },
    { InternalPage::thread, "thread" },
    { InternalPage::bookmarks, "bookmarks" },
} };

}

std::string_view rawValue(InternalPage page)
{
    return pages[static_cast<size_t>(page)].second;
}

std::optional<InternalPage> internalPageFromRaw(std::string_view text)
{
    for (const auto& [page, raw] : pages) {
        if (raw == text)
            return page;
    }
    return std::nullopt;
}

}
