// Case folding for the program's searches (history, bookmarks, the command
// bar): plain ASCII is folded in place, other text through GLib's Unicode
// lower-casing; text that is not UTF-8 is folded as ASCII.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

std::string lowercasedForSearch(std::string_view text);

// The same folding with the accents and other combining marks removed as
// well ("Écris" and "ecris" fold alike, "ç" becomes "c"), for matching typed
// text against keywords written without accents.
std::string foldedForMatching(std::string_view text);

}
