// Cutting texts by user-perceived characters (grapheme clusters), as the
// agents count them: a cut never splits a letter from its accent, an emoji
// or a UTF-8 sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

size_t characterCount(std::string_view text);
// The first `count` characters (the whole text when it is shorter).
std::string prefixCharacters(std::string_view text, size_t count);
// The last `count` characters.
std::string suffixCharacters(std::string_view text, size_t count);
// The first `count` characters followed by "…" when the text is longer.
std::string truncatedWithEllipsis(std::string_view text, size_t count);

}
