#include "browser/LibrarySection.h"

#include <array>

namespace vantrel {

namespace {

constexpr std::array<std::string_view, 4> rawValues { "notebook", "logbook", "history", "bookmarks" };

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

}
