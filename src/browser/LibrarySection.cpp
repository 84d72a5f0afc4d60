#include "browser/LibrarySection.h"

#include <array>

namespace vantrel {

namespace {

constexpr std::array<std::string_view, 4> rawValues { "notebook", "logbook", "history", "bookmarks" };
constexpr std::array<std::string_view, 4> titles { "Notebook", "Logbook", "Historique", "Signets" };
constexpr std::array<std::string_view, 4> illustrations { "ill-livre", "ill-calendrier", "ill-globe", "ill-etoile" };
constexpr std::array<InternalPage, 4> sectionPages { InternalPage::notebook, InternalPage::logbook, InternalPage::history, InternalPage::bookmarks };

}

std::string_view rawValue(LibrarySection section)
{
    return rawValues[static_cast<size_t>(section)];
}

std::optional<LibrarySection> librarySectionFromRaw(std::string_view text)
{
    for (size_t index = 0; index < rawValues.size(); ++index) {
        if (rawValues[index] == text)
            return static_cast<LibrarySection>(index);
    }
    return std::nullopt;
}

std::string_view librarySectionTitle(LibrarySection section)
{
    return titles[static_cast<size_t>(section)];
}

std::string_view librarySectionIllustration(LibrarySection section)
{
    return illustrations[static_cast<size_t>(section)];
}

InternalPage internalPage(LibrarySection section)
{
    return sectionPages[static_cast<size_t>(section)];
}

}
