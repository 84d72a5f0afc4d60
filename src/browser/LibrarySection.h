// The sections of the library panel, in their order. The case names are also
// their stored values.
#pragma once

#include "browser/InternalPage.h"

#include <array>
#include <optional>
#include <string_view>

namespace vantrel {

enum class LibrarySection { notebook, logbook, history, bookmarks };

std::string_view rawValue(LibrarySection section);
std::optional<LibrarySection> librarySectionFromRaw(std::string_view text);

inline constexpr std::array<LibrarySection, 4> allLibrarySections { LibrarySection::notebook, LibrarySection::logbook,
    LibrarySection::history, LibrarySection::bookmarks };
// The French title of the section ("Notebook", "Logbook", "Historique",
// "Signets"), not yet looked up for translation.
std::string_view librarySectionTitle(LibrarySection section);
// The name of the section's picture ("ill-livre" …).
std::string_view librarySectionIllustration(LibrarySection section);
// The internal page that shows the section in full.
InternalPage internalPage(LibrarySection section);

}
