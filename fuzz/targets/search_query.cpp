// Typed text in the command bar: the search-query encoder and the choice
// between an address and a search. The encoder writes only unreserved
// characters and "%XX", and decoding gives back exactly what was typed;
// text that reads as a search becomes that search with every engine.
#include "FuzzSupport.h"
#include "browser/UrlForInput.h"
#include "platform/Url.h"
#include "storage/SettingsEnums.h"

#include <glib.h>

using namespace vantrel;

namespace {

// The GLib test ignores the locale and is false for bytes above 0x7F, so each byte of a non-ASCII
// character has to arrive escaped.
bool isUnreserved(char c)
{
    return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Strict inverse of the encoder, working byte by byte: "%C3" gives 12 * 16 + 3 = 195. A "+" stays
// a plus and is not read as a space.
std::string decoded(const std::string& encoded)
{
    std::string text;
    for (size_t index = 0; index < encoded.size(); ++index) {
        if (encoded[index] != '%') {
            text.push_back(encoded[index]);
            continue;
        }
        // Both digits must exist before they are read: "%4" has size 2 and fails at index 0, while
        // "%41" has size 3 and passes.
        fuzz::check(index + 2 < encoded.size(), "a cut escape");
        int high = g_ascii_xdigit_value(encoded[index + 1]);
        int low = g_ascii_xdigit_value(encoded[index + 2]);
        // g_ascii_xdigit_value returns -1 for anything but a hexadecimal digit.
        fuzz::check(high >= 0 && low >= 0, "an escape that is not hexadecimal");
        fuzz::check(!g_ascii_islower(encoded[index + 1]) && !g_ascii_islower(encoded[index + 2]), "an escape in lower case");
        text.push_back(static_cast<char>(high * 16 + low));
        // Skips the two digits; the loop's own increment steps past the percent sign.
        index += 2;
    }
    return text;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(fuzz::text(data, size));

    std::string encoded = percentEncodeQuery(text);
    // decoded() copies unescaped characters as they stand, so only this loop notices a reserved
    // one.
    for (char c : encoded)
        fuzz::check(isUnreserved(c) || c == '%', "a reserved character in an encoded query");
    // One byte becomes at most three characters: "é" is two bytes and gives the six of "%C3%A9".
    fuzz::check(encoded.size() <= text.size() * 3, "an encoded query is too long");
    fuzz::check(decoded(encoded) == text, "an encoded query does not decode to what was typed");

    std::string trimmed = trimmingWhitespaceAndNewlines(text);
    // Text of whitespace alone may trim to nothing, and an empty string is found at position 0.
    fuzz::check(text.find(trimmed) != std::string::npos, "trimming made a text of its own");
    fuzz::check(trimmingWhitespaceAndNewlines(trimmed) == trimmed, "trimming twice removed more");
    std::string trimmedSpaces = trimmingWhitespace(text);
    fuzz::check(text.find(trimmedSpaces) != std::string::npos, "trimming spaces made a text of its own");

    bool search = looksLikeSearch(text);
    for (auto engine : { SearchEngine::duckduckgo, SearchEngine::startpage, SearchEngine::qwant, SearchEngine::ecosia, SearchEngine::google }) {
        Url url = urlForInput(text, engine);
        const std::string& scheme = url.scheme();
        fuzz::check(scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about", "typed text became an address of another scheme");
        // urlForInput gets the untrimmed text, so this also requires surrounding whitespace to
        // stay out of the search.
        if (search)
            fuzz::check(url == searchURL(engine, trimmed), "a search became something else");
    }
    return 0;
}
