/*
 * Pins down the text form of the settings enums and the addresses built from a search query. Two
 * templates walk allCases for an enum: one gathers the raw values for comparison with a literal
 * list, the other feeds each raw value back through enumFromRaw. The remaining tests try texts
 * that must name no case, then compare whole search addresses, first across engines and then
 * across awkward queries. The tests share no state, so they can run in any order.
 */
#include "storage/SettingsEnums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {

namespace {

template<SettingsEnum E>
std::vector<std::string> rawValues()
{
    std::vector<std::string> names;
    for (E value : allCases<E>())
        names.emplace_back(rawValue(value));
    return names;
}

// Two cases sharing one raw value would fail here, since enumFromRaw can return just one of them
// for that text. EXPECT_EQ lets the loop go on after a failure, and the message names the case
// that broke.
template<SettingsEnum E>
void expectRoundTrip()
{
    for (E value : allCases<E>())
        EXPECT_EQ(enumFromRaw<E>(rawValue(value)), value) << rawValue(value);
}

}

// Vectors compare by position and length, so adding, removing, renaming or reordering a case fails
// until the list here is changed too.
TEST(SettingsEnumsTest, casesComeInDeclarationOrderWithTheirNamesAsRawValues)
{
    using Names = std::vector<std::string>;
    // The parentheses around each Names list keep the preprocessor from splitting the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(rawValues<AIBackendKind>(), (Names { "apple", "ollama", "openAICompatible", "cloud" }));
    EXPECT_EQ(rawValues<TVPolicy>(), (Names { "always", "ask", "never" }));
    EXPECT_EQ(rawValues<BackgroundKind>(), (Names { "none", "white", "scene", "image", "video", "mountain" }));
    EXPECT_EQ(rawValues<GlassStyle>(), (Names { "clear", "standard", "frosted" }));
    EXPECT_EQ(rawValues<GlassMode>(), (Names { "preset", "custom", "dayCycle" }));
    EXPECT_EQ(rawValues<SearchEngine>(), (Names { "duckduckgo", "startpage", "qwant", "ecosia", "google" }));
    EXPECT_EQ(rawValues<LogbookPolicy>(), (Names { "always", "ask", "never" }));
    EXPECT_EQ(rawValues<LayoutMode>(), (Names { "sidebar", "top" }));

    expectRoundTrip<AIBackendKind>();
    expectRoundTrip<TVPolicy>();
    expectRoundTrip<BackgroundKind>();
    expectRoundTrip<GlassStyle>();
    expectRoundTrip<GlassMode>();
    expectRoundTrip<SearchEngine>();
    expectRoundTrip<LogbookPolicy>();
    expectRoundTrip<LayoutMode>();
}

TEST(SettingsEnumsTest, onlyTheExactRawValuesNameACase)
{
    EXPECT_EQ(enumFromRaw<GlassMode>("dayCycle"), GlassMode::dayCycle);
    EXPECT_EQ(enumFromRaw<AIBackendKind>("openAICompatible"), AIBackendKind::openAICompatible);
    // Differences in letter case, spaces at either end, a trailing newline and empty text must
    // each give nullopt rather than a nearby case or a default.
    for (const char* text : { "Top", "TOP", " top", "top ", "", "sidebar\n" })
        EXPECT_EQ(enumFromRaw<LayoutMode>(text), std::nullopt) << '"' << text << '"';
    EXPECT_EQ(enumFromRaw<BackgroundKind>("photo"), std::nullopt);
    EXPECT_EQ(enumFromRaw<GlassMode>("daycycle"), std::nullopt);
}

// The query is the same for each engine, so just host and path differ. In UTF-8 é is the bytes C3
// A9, hence %C3%A9, and a space becomes %20, not a plus sign.
TEST(SettingsEnumsTest, eachEngineHasItsOwnResultsPage)
{
    struct Case {
        SearchEngine engine;
        const char* address;
    } cases[] = {
        { SearchEngine::duckduckgo, "https://duckduckgo.com/?q=caf%C3%A9%20au%20lait" },
        { SearchEngine::startpage, "https://www.startpage.com/do/search?q=caf%C3%A9%20au%20lait" },
        { SearchEngine::qwant, "https://www.qwant.com/?q=caf%C3%A9%20au%20lait" },
        { SearchEngine::ecosia, "https://www.ecosia.org/search?q=caf%C3%A9%20au%20lait" },
        { SearchEngine::google, "https://www.google.com/search?q=caf%C3%A9%20au%20lait" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(searchURL(c.engine, "café au lait").absoluteString(), c.address) << rawValue(c.engine);
}

// A query is searched for exactly as typed: characters that mean something in
// a query string are encoded instead of splitting or changing it.
TEST(SettingsEnumsTest, queriesAreEncodedSoTheySearchForWhatWasTyped)
{
    // A bare & would end the value, # would start the fragment, and + is often read as a space.
    // The percent sign itself becomes %25, so "100% sûr" gives 100%25%20s%C3%BBr. Letters, digits
    // and - _ . ~ stay as they are, and an empty query still keeps "q=".
    struct Case {
        const char* query;
        const char* address;
    } cases[] = {
        { "a&b", "https://duckduckgo.com/?q=a%26b" },
        { "c++", "https://duckduckgo.com/?q=c%2B%2B" },
        { "rock & roll", "https://duckduckgo.com/?q=rock%20%26%20roll" },
        { "x=1#top?", "https://duckduckgo.com/?q=x%3D1%23top%3F" },
        { "100% sûr", "https://duckduckgo.com/?q=100%25%20s%C3%BBr" },
        { "a-b_c.d~e", "https://duckduckgo.com/?q=a-b_c.d~e" },
        { "", "https://duckduckgo.com/?q=" },
    };
    for (const auto& c : cases) {
        Url url = searchURL(SearchEngine::duckduckgo, c.query);
        EXPECT_EQ(url.absoluteString(), c.address) << c.query;
        EXPECT_EQ(url.host(), "duckduckgo.com");
    }
}

}
