/*
 * Sorts typed text into addresses and searches. addressForInput trims the text, takes it as it
 * stands if it parses with an accepted scheme, and otherwise completes it with a scheme unless
 * readsAsSearch objects; what is left becomes a search. looksLikeSearch runs the same tests but
 * stops before completing, so it can answer false for text that ends as a search because its
 * completed address does not parse.
 */
#include "browser/UrlForInput.h"

#include <glib.h>
#include <unicode/utf8.h>

#include <array>

namespace vantrel {

namespace {

// A scheme outside this list does not make an address: should "localhost:3000" parse with the
// scheme "localhost", it still goes on to be completed.
constexpr std::array<std::string_view, 4> acceptedSchemes { "http", "https", "file", "about" };

bool isWhitespaceOrNewline(UChar32 c)
{
    // These are control characters by Unicode category, so the category test below would miss
    // them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    auto type = g_unichar_type(static_cast<gunichar>(c));
    return type == G_UNICODE_SPACE_SEPARATOR || type == G_UNICODE_LINE_SEPARATOR || type == G_UNICODE_PARAGRAPH_SEPARATOR;
}

bool isWhitespace(UChar32 c)
{
    return c == 0x09 || g_unichar_type(static_cast<gunichar>(c)) == G_UNICODE_SPACE_SEPARATOR;
}

template<typename Predicate>
std::string trimmed(std::string_view text, Predicate isTrimmed)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // Ill-formed UTF-8 stops the trimming and stays in the text.
        if (c < 0 || !isTrimmed(c))
            break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // Never steps back before `start`, so text made only of trimmed characters ends up empty.
        // "  a b " gives start 2 and end 5, hence "a b".
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isTrimmed(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

std::optional<Url> addressWithAcceptedScheme(const std::string& text)
{
    auto url = Url::parse(text);
    if (!url)
        return std::nullopt;
    for (auto scheme : acceptedSchemes) {
        if (url->scheme() == scheme)
            return url;
    }
    return std::nullopt;
}

// Steps after the accepted-scheme test: a space, no dot (outside localhost)
// or a final dot make the text a search.
bool readsAsSearch(const std::string& text)
{
    if (text.find(' ') != std::string::npos)
        return true;
    // Empty text has no dot either and so counts as a search; "localhost:3000" is let through.
    if (text.find('.') == std::string::npos && !text.starts_with("localhost"))
        return true;
    return text.ends_with('.');
}

}

std::string trimmingWhitespaceAndNewlines(std::string_view text)
{
    return trimmed(text, isWhitespaceOrNewline);
}

std::string trimmingWhitespace(std::string_view text)
{
    return trimmed(text, isWhitespace);
}

Url urlForInput(std::string_view text, SearchEngine engine)
{
    return addressForInput(text, engine).url;
}

InputAddress addressForInput(std::string_view text, SearchEngine engine)
{
    std::string input = trimmingWhitespaceAndNewlines(text);
    if (auto url = addressWithAcceptedScheme(input))
        return { *url };
    if (!readsAsSearch(input)) {
        // Local and home-network hosts rarely serve HTTPS.
        bool plain = input.starts_with("localhost") || input.starts_with("127.") || input.starts_with("192.168.");
        if (auto url = Url::parse((plain ? "http://" : "https://") + input))
            return { *url, !plain };
    }
    // Also reached by text that passed the search tests but did not parse once completed.
    return { searchURL(engine, input) };
}

bool looksLikeSearch(std::string_view text)
{
    std::string input = trimmingWhitespaceAndNewlines(text);
    if (addressWithAcceptedScheme(input))
        return false;
    return readsAsSearch(input);
}

}
