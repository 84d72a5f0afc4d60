// Case folding for the program's searches (history, bookmarks, the command
// bar): plain ASCII is folded in place, other text through GLib's Unicode
// lower-casing; text that is not UTF-8 is folded as ASCII.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

std::string lowercasedForSearch(std::string_view text);

}
