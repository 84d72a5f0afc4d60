/*
 * Tells how an icon text is to be drawn and picks one for a new space. The emoji test decodes the
 * first code point and asks ICU for its properties, the illustration name comes from an exact
 * lookup of the whole text, and the default icon from a walk along the stock list. The only state
 * is constant tables.
 */
#include "browser/SpaceIcon.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace vantrel {

bool isEmojiIcon(std::string_view text)
{
    if (text.empty())
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    UChar32 first;
    // Moves offset past the first code point, so "offset < length" below means that more text
    // follows it; ill-formed bytes make `first` negative.
    U8_NEXT(bytes, offset, length, first);
    if (first < 0)
        return false; // Not UTF-8: nothing an emoji could be.
    // Characters shown as emoji by default, such as U+1F680, need no look at what follows.
    if (u_hasBinaryProperty(first, UCHAR_EMOJI_PRESENTATION))
        return true;
    bool isEmoji = u_hasBinaryProperty(first, UCHAR_EMOJI);
    if (isEmoji && offset < length)
        return true; // Keycaps, a character with U+FE0F, joined sequences.
    if (first < 0x2101)
        return false; // Digits, "#", "*", © and ® are text unless followed by more.
    // Decides for a lone character from U+2101 up: U+2708 without U+FE0F is accepted, a letter of
    // that range is not. A symbol name such as "house.fill" has already left above, at its "h".
    return isEmoji;
}

std::optional<std::string> normalizedSpaceIcon(std::string_view text)
{
    // The views point at string literals, which live as long as the program. Keys match byte for
    // byte, so the heart is found with its U+FE0F and not without it.
    static const std::unordered_map<std::string_view, std::string_view> legacyIcons {
        { "\U0001F3E0", "maison" },
        { "\U0001F4BC", "travail" },
        { "\U0001F393", "ecole" },
        { "\U0001F4DA", "livre" },
        { "\U0001F4BB", "code" },
        { "\U0001F3A8", "art" },
        { "\U0001F3AE", "jeux" },
        { "\U0001F3B5", "musique" },
        { "\U0001F3AC", "cinema" },
        { "\u2708\uFE0F", "voyage" },
        { "\U0001F6D2", "courses" },
        { "\U0001F4B0", "argent" },
        { "\u2764\uFE0F", "coeur" },
        { "\U0001F33F", "plante" },
        { "\U0001F525", "soleil" },
        { "\U0001F319", "lune" },
        { "\u2B50\uFE0F", "etoile" },
        { "\U0001F680", "fusee" },
        { "\U0001F9E0", "idee" },
        { "\u26BD\uFE0F", "sport" },
        { "\U0001F373", "cuisine" },
        { "\U0001F4F7", "photo" },
        { "\U0001F9D8", "zen" },
        { "\u2744\uFE0F", "montagne" },
        { "house.fill", "maison" },
        { "briefcase.fill", "travail" },
        { "book.fill", "livre" },
        { "paintbrush.pointed.fill", "art" },
        { "gamecontroller.fill", "jeux" },
        { "music.note", "musique" },
        { "film.fill", "cinema" },
        { "graduationcap.fill", "ecole" },
        { "leaf.fill", "plante" },
        { "flame.fill", "soleil" },
        { "moon.stars.fill", "lune" },
        { "airplane", "voyage" },
        { "cart.fill", "courses" },
        { "heart.fill", "coeur" },
        { "chevron.left.forwardslash.chevron.right", "code" },
        { "sparkle", "etoile" },
    };
    // Returned without checking that the table knows the name: "ill-vague" passes although no
    // entry maps to it.
    if (text.starts_with("ill-"))
        return std::string(text);
    auto found = legacyIcons.find(text);
    if (found == legacyIcons.end())
        return std::nullopt;
    return "ill-" + std::string(found->second);
}

// A symbol added here needs a row in legacyIcons too, or normalizedSpaceIcon gives none for it.
// The first one doubles as the fallback of defaultSpaceIcon.
const std::array<std::string_view, 16> stockSpaceSymbols {
    "sparkle",
    "house.fill",
    "briefcase.fill",
    "book.fill",
    "paintbrush.pointed.fill",
    "gamecontroller.fill",
    "music.note",
    "film.fill",
    "graduationcap.fill",
    "leaf.fill",
    "flame.fill",
    "moon.stars.fill",
    "airplane",
    "cart.fill",
    "heart.fill",
    "chevron.left.forwardslash.chevron.right",
};

std::string defaultSpaceIcon(const std::vector<std::string>& usedIcons)
{
    // With "sparkle" and "house.fill" in use the result is "briefcase.fill". A space holding
    // "ill-maison" does not count as using "house.fill".
    for (auto symbol : stockSpaceSymbols) {
        if (std::find(usedIcons.begin(), usedIcons.end(), symbol) == usedIcons.end())
            return std::string(symbol);
    }
    return std::string(stockSpaceSymbols.front());
}

}
