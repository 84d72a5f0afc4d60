/*
 * Checks how typed text turns into either an address or a search. One table drives urlForInput and
 * looksLikeSearch together, and a second checks the secureSchemeAdded flag of addressForInput
 * while holding its url equal to what urlForInput gives. The remaining tests cover the escaping of
 * search text and the two trimming functions.
 */
#include "browser/UrlForInput.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

struct InputCase {
    const char* typed;
    // The address, or none for a search of the trimmed text.
    const char* address;
    // True in exactly the rows without an address, so the two functions have to agree.
    bool looksLikeSearch;
};

constexpr InputCase inputCases[] = {
    { "example.com", "https://example.com", false },
    { "Example.COM/Path", "https://Example.COM/Path", false },
    { "http://example.com", "http://example.com", false },
    { "HTTPS://EXAMPLE.COM", "HTTPS://EXAMPLE.COM", false },
    { "file:///tmp/a.html", "file:///tmp/a.html", false },
    { "about:blank", "about:blank", false },
    { "localhost", "http://localhost", false },
    { "localhost:3000", "http://localhost:3000", false },
    { "localhost/api", "http://localhost/api", false },
    { "LOCALHOST:3000", nullptr, true },
    { "127.0.0.1:8080", "http://127.0.0.1:8080", false },
    { "192.168.1.10/admin", "http://192.168.1.10/admin", false },
    { "10.0.0.1", "https://10.0.0.1", false },
    { "172.16.0.1", "https://172.16.0.1", false },
    { "wikipedia", nullptr, true },
    { "what is this", nullptr, true },
    { "example.", nullptr, true },
    { "  example.com \n", "https://example.com", false },
    { "\u00A0example.com\u2003", "https://example.com", false },
    { "", nullptr, true },
    { "   ", nullptr, true },
    { "c++ tutorial", nullptr, true },
};

TEST(UrlForInput, turnsTypedTextIntoAnAddressOrASearch)
{
    for (const auto& input : inputCases) {
        SCOPED_TRACE(input.typed);
        Url url = urlForInput(input.typed, SearchEngine::duckduckgo);
        if (input.address)
            EXPECT_EQ(url.absoluteString(), input.address);
        else
            EXPECT_EQ(url, searchURL(SearchEngine::duckduckgo, trimmingWhitespaceAndNewlines(input.typed)));
        EXPECT_EQ(looksLikeSearch(input.typed), input.looksLikeSearch);
    }
}

TEST(UrlForInput, onlyAnHttpsTheProgramAddedItselfIsMarkedAsItsGuess)
{
    struct Case {
        const char* typed;
        bool added;
    } cases[] = {
        { "site.test:8080/page", true },
        { "example.com", true },
        { "10.0.0.1", true },
        { "https://example.com", false }, // the user's own scheme
        { "HTTPS://EXAMPLE.COM", false },
        { "http://example.com", false },
        { "localhost:3000", false }, // completed with http
        { "127.0.0.1:8080", false },
        { "what is this", false }, // a search
    };
    for (const auto& test : cases) {
        auto typed = addressForInput(test.typed, SearchEngine::duckduckgo);
        EXPECT_EQ(typed.secureSchemeAdded, test.added) << test.typed;
        EXPECT_EQ(typed.url, urlForInput(test.typed, SearchEngine::duckduckgo)) << test.typed;
    }
}

TEST(UrlForInput, searchesTheTrimmedTextWithTheChosenEngine)
{
    // The plus signs have to become %2B, because a bare + in a query is commonly read as a space.
    EXPECT_EQ(urlForInput("  c++ tutorial\n", SearchEngine::google).absoluteString(), "https://www.google.com/search?q=c%2B%2B%20tutorial");
    EXPECT_EQ(urlForInput("", SearchEngine::duckduckgo).absoluteString(), "https://duckduckgo.com/?q=");
}

// trimmingWhitespace stops at a line break: in the last case the outer newlines shield the blanks
// inside them, so nothing is removed.
TEST(UrlForInput, trimsOnlyWhatEachRuleAsksFor)
{
    EXPECT_EQ(trimmingWhitespaceAndNewlines("\t\n a b \r\n"), "a b");
    EXPECT_EQ(trimmingWhitespace("\t a b \t"), "a b");
    EXPECT_EQ(trimmingWhitespace("\n a b \n"), "\n a b \n");
}

}
}
