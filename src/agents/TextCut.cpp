#include "agents/TextCut.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <glib.h>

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
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator || !utext) {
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
    return std::string(text.substr(0, offsets[count]));
}

std::string suffixCharacters(std::string_view text, size_t count)
{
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
    return prefixCharacters(text, count) + "…";
}

}
