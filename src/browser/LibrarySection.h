// The sections of the library panel, in their order. The case names are also
// their stored values.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

enum class LibrarySection { notebook, logbook, history, bookmarks };

std::string_view rawValue(LibrarySection section);
std::optional<LibrarySection> librarySectionFromRaw(std::string_view text);

}
