// Cutting characters from both ends of UTF-8 text by a rule of the caller's
// (blanks, punctuation), one whole character at a time.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>

namespace vantrel {

// `text` without the characters `trimmed(gunichar)` accepts at its start
// and end. Only the valid UTF-8 prefix of `text` is looked at.
template<typename Predicate>
std::string trimmedEnds(std::string_view text, Predicate trimmed)
{
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const char* validEnd = nullptr;
    if (!g_utf8_validate(begin, static_cast<gssize>(text.size()), &validEnd))
        end = validEnd;
    while (begin < end && trimmed(g_utf8_get_char(begin)))
        begin = g_utf8_next_char(begin);
    while (end > begin) {
        const char* previous = g_utf8_find_prev_char(begin, end);
        if (!previous || !trimmed(g_utf8_get_char(previous)))
            break;
        end = previous;
    }
    return std::string(begin, end);
}

}
