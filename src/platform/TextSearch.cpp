#include "platform/TextSearch.h"

#include <glib.h>

namespace vantrel {

std::string lowercasedForSearch(std::string_view text)
{
    bool ascii = true;
    for (unsigned char c : text) {
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        std::string result(text);
        for (auto& c : result)
            c = static_cast<char>(g_ascii_tolower(c));
        return result;
    }
    char* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(lowered);
    g_free(lowered);
    return result;
}

std::string foldedForMatching(std::string_view text)
{
    std::string lowered = lowercasedForSearch(text);
    if (!g_utf8_validate(lowered.data(), static_cast<gssize>(lowered.size()), nullptr))
        return lowered;
    // Canonical decomposition puts every accent after its letter as a
    // combining mark, which is then left out.
    char* decomposed = g_utf8_normalize(lowered.data(), static_cast<gssize>(lowered.size()), G_NORMALIZE_NFD);
    if (!decomposed)
        return lowered;
    std::string result;
    result.reserve(lowered.size());
    for (const char* cursor = decomposed; *cursor; cursor = g_utf8_next_char(cursor)) {
        gunichar character = g_utf8_get_char(cursor);
        if (g_unichar_ismark(character))
            continue;
        char buffer[6];
        result.append(buffer, static_cast<size_t>(g_unichar_to_utf8(character, buffer)));
    }
    g_free(decomposed);
    return result;
}

}
