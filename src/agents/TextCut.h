// Cutting texts by user-perceived characters (grapheme clusters), as the
// agents count them: a cut never splits a letter from its accent, an emoji
// or a UTF-8 sequence.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

size_t characterCount(std::string_view text);
// The first `count` characters (the whole text when it is shorter).
std::string prefixCharacters(std::string_view text, size_t count);
// The last `count` characters.
std::string suffixCharacters(std::string_view text, size_t count);
// The first `count` characters followed by "…" when the text is longer.
std::string truncatedWithEllipsis(std::string_view text, size_t count);

// One piece of a long text, as byte offsets: [begin, end).
struct TextPiece {
    size_t begin { 0 };
    size_t end { 0 };
    bool operator==(const TextPiece&) const = default;
};

// Cuts `text` into pieces of at most `bound` characters each, in order, for
// views that lay each piece out on its own (a text laid out as one paragraph
// costs more than linearly in its length). A piece ends at the last line
// break that fits, the break itself (with a carriage return before it)
// belonging to no piece; else after the last end of a sentence in the
// second half of what fits; else after the last space; else, in a word
// longer than the bound, between two characters. A text of at most `bound`
// characters is one piece. A piece once followed by another never changes
// as text is added at the end.
std::vector<TextPiece> boundedPieces(std::string_view text, size_t bound);

}
