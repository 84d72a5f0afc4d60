/*
 * Counts and cuts UTF-8 text by grapheme cluster while handing out byte offsets. Each function
 * first tests for plain ASCII, where a byte is a character and no segmentation is needed; other
 * text goes through ICU once to get a sorted list of boundaries. That list starts at 0 and ends at
 * the text's size, so it holds one entry more than there are characters, and the counting, prefix,
 * suffix and piece functions all rely on this. boundedPieces walks in characters, looks for cut
 * points in bytes, then converts the chosen cut back to a character index.
 */
#include "agents/TextCut.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <glib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vantrel {

namespace {

bool isPlainASCII(std::string_view text)
{
    for (unsigned char c : text) {
        // A carriage return before a line feed makes one character.
        if (c >= 0x80 || c == '\r')
            return false;
    }
    return true;
}

// The byte offsets of every character boundary, the end included.
std::vector<size_t> boundaries(std::string_view text)
{
    std::vector<size_t> offsets;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reports positions in the native units of its UText, which for UTF-8 are bytes,
    // so the offsets can index `text` directly.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator || !utext) {
        // The UText is a plain C handle that nothing owns, so both ways out of the function close
        // it by hand.
        if (utext)
            utext_close(utext);
        // Code points, then.
        for (const char* cursor = text.data(); cursor < text.data() + text.size(); cursor = g_utf8_next_char(cursor))
            offsets.push_back(static_cast<size_t>(cursor - text.data()));
        offsets.push_back(text.size());
        return offsets;
    }
    iterator->setText(utext, status);
    for (int32_t boundary = iterator->first(); boundary != icu::BreakIterator::DONE; boundary = iterator->next())
        offsets.push_back(static_cast<size_t>(boundary));
    utext_close(utext);
    // Guarantees the closing entry, which keeps the list non-empty and the callers' `size() - 1`
    // from wrapping.
    if (offsets.empty() || offsets.back() != text.size())
        offsets.push_back(text.size());
    return offsets;
}

}

size_t characterCount(std::string_view text)
{
    if (isPlainASCII(text))
        return text.size();
    return boundaries(text).size() - 1;
}

std::string prefixCharacters(std::string_view text, size_t count)
{
    if (isPlainASCII(text))
        return std::string(text.substr(0, count));
    auto offsets = boundaries(text);
    if (count + 1 >= offsets.size())
        return std::string(text);
    // For "é!" with a two-byte é the offsets are 0, 2, 3; a count of 1 cuts at byte 2, after the
    // whole letter.
    return std::string(text.substr(0, offsets[count]));
}

std::string suffixCharacters(std::string_view text, size_t count)
{
    // The size is compared before the subtraction, which would wrap around for a text shorter than
    // `count`.
    if (isPlainASCII(text))
        return std::string(text.size() > count ? text.substr(text.size() - count) : text);
    auto offsets = boundaries(text);
    size_t characters = offsets.size() - 1;
    if (count >= characters)
        return std::string(text);
    return std::string(text.substr(offsets[characters - count]));
}

std::string truncatedWithEllipsis(std::string_view text, size_t count)
{
    if (characterCount(text) <= count)
        return std::string(text);
    // The ellipsis comes on top of `count`: "bonjour" cut to 3 gives "bon…", four characters.
    return prefixCharacters(text, count) + "…";
}

std::vector<TextPiece> boundedPieces(std::string_view text, size_t bound)
{
    std::vector<TextPiece> pieces;
    if (text.empty())
        return pieces;
    // With a bound of 0 the window would be empty and the loop would never advance.
    bound = std::max<size_t>(bound, 1);
    // Offsets of the character boundaries; plain ASCII has one per byte.
    bool ascii = isPlainASCII(text);
    std::vector<size_t> offsets;
    if (!ascii)
        offsets = boundaries(text);
    size_t characters = ascii ? text.size() : offsets.size() - 1;
    auto offsetOf = [&](size_t character) { return ascii ? character : offsets[character]; };
    size_t first = 0;
    while (first < characters) {
        size_t begin = offsetOf(first);
        // What remains fits, so it becomes the last piece whole, line breaks inside it included.
        if (characters - first <= bound) {
            pieces.push_back({ begin, text.size() });
            break;
        }
        size_t limit = offsetOf(first + bound);
        std::string_view window = text.substr(begin, limit - begin);
        auto isBoundary = [&](size_t offset) { return ascii || std::binary_search(offsets.begin(), offsets.end(), offset); };
        // A cut leaves something in the piece; a line break at its very
        // start stays in it and shows as the empty line it is.
        size_t end = limit;
        size_t next = limit;
        // For "ab\ncd" with a bound of 4 the window is "ab\nc": the piece is [0, 2), the next one
        // starts at 3, and the break belongs to neither.
        if (size_t newline = window.rfind('\n'); newline != std::string_view::npos && newline > 0) {
            size_t cut = begin + newline;
            if (text[cut - 1] == '\r')
                --cut;
            // False when a carriage return and line feed open the window; the piece would be
            // empty, so the cut is looked for at a space instead.
            if (cut > begin) {
                end = cut;
                next = begin + newline + 1;
            }
        }
        // A cut at a line break always lies before `limit`, so equality means that none was made.
        if (end == limit) {
            // After a sentence's end in the window's second half, else after
            // its last space; never where a mark sits on the space.
            size_t space = std::string_view::npos;
            // Runs backwards over the window's second half, counted in bytes. "Oui. Non, pas" with
            // a bound of 8 has the window "Oui. Non"; the space at 4 follows a full stop, so the
            // piece is "Oui. ", its space included.
            for (size_t at = window.size(); at-- > window.size() / 2;) {
                if (window[at] == ' ' && at > 0 && std::string_view(".!?:;").find(window[at - 1]) != std::string_view::npos && isBoundary(begin + at + 1)) {
                    space = at;
                    break;
                }
            }
            if (space == std::string_view::npos)
                space = window.rfind(' ');
            // If no space qualifies, `end` and `next` keep `limit`, a character boundary, and the
            // word is cut there.
            if (space != std::string_view::npos && space > 0 && isBoundary(begin + space + 1))
                end = next = begin + space + 1;
        }
        pieces.push_back({ begin, end });
        // The next piece starts at the character boundary at `next`.
        if (ascii) {
            first = next;
        } else {
            // Turns the byte offset back into a character index. `next` lies past `begin` in every
            // case, so `first` grows on each turn and the loop ends.
            auto at = std::lower_bound(offsets.begin() + static_cast<std::ptrdiff_t>(first), offsets.end(), next);
            first = static_cast<size_t>(at - offsets.begin());
        }
    }
    return pieces;
}

}
