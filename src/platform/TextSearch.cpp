#include "platform/TextSearch.h"

#include <glib.h>

#include <clocale>

namespace vantrel {

namespace {

std::string asciiLowercased(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = static_cast<char>(g_ascii_tolower(c));
    return result;
}

// GLib lower-cases a few letters differently in Turkish, Azeri and
// Lithuanian; there every text goes through GLib whole.
bool localeHasSpecialCasing()
{
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    if (!locale)
        return false;
    std::string_view name(locale);
    return name.starts_with("tr") || name.starts_with("az") || name.starts_with("lt");
}

std::string unicodeLowercased(std::string_view text)
{
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return asciiLowercased(text);
    char* lowered = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(lowered);
    g_free(lowered);
    return result;
}


}

// The same result as GLib's g_utf8_strdown, character by character: every
// letter but two has a one-character lower case that g_unichar_tolower
// gives. "İ" (two characters in lower case) and "Σ" (whose lower case
// depends on what follows) send the whole text through GLib.
std::string lowercasedForSearch(std::string_view text)
{
    size_t firstWide = 0;
    while (firstWide < text.size() && static_cast<unsigned char>(text[firstWide]) < 0x80)
        ++firstWide;
    if (firstWide == text.size())
        return asciiLowercased(text);
    // Text with a NUL is not UTF-8 for GLib: it is folded as ASCII.
    if (text.find('\0') != std::string_view::npos)
        return asciiLowercased(text);
    if (localeHasSpecialCasing())
        return unicodeLowercased(text);

    std::string result;
    result.reserve(text.size() + 8);
    for (size_t index = 0; index < firstWide; ++index)
        result.push_back(static_cast<char>(g_ascii_tolower(text[index])));
    const char* position = text.data() + firstWide;
    const char* end = text.data() + text.size();
    while (position < end) {
        unsigned char byte = static_cast<unsigned char>(*position);
        if (byte < 0x80) {
            result.push_back(static_cast<char>(g_ascii_tolower(static_cast<char>(byte))));
            ++position;
            continue;
        }
        gunichar character = g_utf8_get_char_validated(position, end - position);
        if (character == static_cast<gunichar>(-1) || character == static_cast<gunichar>(-2))
            return asciiLowercased(text);
        if (character == 0x0130 || character == 0x03A3)
            return unicodeLowercased(text);
        char buffer[6];
        int length = g_unichar_to_utf8(g_unichar_tolower(character), buffer);
        result.append(buffer, static_cast<size_t>(length));
        position = g_utf8_next_char(position);
    }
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
