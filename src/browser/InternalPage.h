// The built-in pages a tab can show instead of a web page. Stored by its
// case name ("newTab", "thread" …).
#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

enum class InternalPage { newTab, notebook, history, logbook, thread, bookmarks };

std::string_view rawValue(InternalPage page);
// The page whose stored value is exactly `text`; none for any other text.
std::optional<InternalPage> internalPageFromRaw(std::string_view text);

}
