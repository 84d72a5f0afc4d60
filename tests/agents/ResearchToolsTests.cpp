// The browser-free parts of web research: the results page address, the
// result records, the numbered observation and the read budgets.
#include "agents/ResearchTools.h"

#include <gtest/gtest.h>

using namespace vantrel;
using nlohmann::json;

// Checks the functions of web research on fixed values, with no server, page or engine. They are
// taken in the order of a search: the query becomes an address, the records found on the results
// page become a filtered list, and the list becomes the numbered text a model reads. The last test
// covers how much of each page may be read and the block that carries its text. The tests share no
// state.
TEST(ResearchTools, theResultsPageCarriesTheWholeQueryEncoded)
{
    struct Case {
        const char* query;
        const char* address;
    };
    // Left as they are, & would end the query, # would start a fragment and + could be read as a
    // space. The query is encoded whole, with a space as %20.
    for (const auto& c : std::initializer_list<Case> {
             { "C++ & co", "https://html.duckduckgo.com/html/?q=C%2B%2B%20%26%20co&kl=fr-fr" },
             { "", "https://html.duckduckgo.com/html/?q=&kl=fr-fr" },
             { "été=chaud?#", "https://html.duckduckgo.com/html/?q=%C3%A9t%C3%A9%3Dchaud%3F%23&kl=fr-fr" },
         }) {
        auto url = ResearchTools::resultsPageURL(ResearchTools::searchOrigin, c.query);
        ASSERT_TRUE(url) << c.query;
        EXPECT_EQ(url->absoluteString(), c.address);
    }
    // An origin that is no address gives an empty result, which callers must check before using
    // it.
    EXPECT_FALSE(ResearchTools::resultsPageURL("pas une origine", "x"));
}

TEST(ResearchTools, recordsAreUnwrappedFilteredAndNumberedContinuously)
{
    // Three of the seven survive. The first is replaced by the target in its uddg parameter.
    // Dropped are the advertisement on the search site itself, the record without an address, the
    // target that leads back to the search site (whatever the case of its letters) and the text
    // that is no address. An empty title is no reason to drop a record.
    json records = json::array({
        { { "t", "Premier" }, { "u", "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fexemple.fr%2Fa%3Fb%3D1%26c%3D2&rut=x" }, { "s", "Un extrait" } },
        { { "t", "Annonce" }, { "u", "https://duckduckgo.com/y.js?ad_domain=pub.fr" }, { "s", "" } },
        { { "t", "Sans lien" }, { "s", "rien" } },
        { { "t", "Interne" }, { "u", "https://duckduckgo.com/l/?uddg=https%3A%2F%2Fhelp.DuckDuckGo.com%2F" } },
        { { "t", "" }, { "u", "https://second.fr/" }, { "s", "" } },
        { { "t", "Pas d'adresse" }, { "u", "ni une adresse" } },
        { { "t", "Uddg vide" }, { "u", "https://troisieme.fr/?uddg=&x=1" }, { "s", "s" } },
    });
    // The array is passed as a JSON string that contains JSON, so parseResults() has to decode it
    // a second time.
    auto results = ResearchTools::parseResults(json(records.dump()));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].url.absoluteString(), "https://exemple.fr/a?b=1&c=2");
    EXPECT_EQ(results[2].url.absoluteString(), "https://troisieme.fr/?uddg=&x=1") << "an unusable target keeps the address";
    // Numbers follow the kept results, not the records: the fifth record is 2 and the seventh is
    // 3. Empty titles and extracts keep their lines, and nothing follows the last one.
    EXPECT_EQ(ResearchTools::searchObservation(results),
        "1. Premier\n   https://exemple.fr/a?b=1&c=2\n   Un extrait\n"
        "2. \n   https://second.fr/\n   \n"
        "3. Uddg vide\n   https://troisieme.fr/?uddg=&x=1\n   s");

    // Anything but an array of objects of texts reads as no result.
    for (const auto& value : { json("pas du json"), json(R"([{"t":"a","u":"https://a.fr/","n":1}])"), json(R"({"t":"a"})"), json(R"(["https://a.fr/"])"), json(42) })
        EXPECT_TRUE(ResearchTools::parseResults(value).empty()) << value.dump();
    // No value at all, as from a script that gave no answer, also reads as no result.
    EXPECT_TRUE(ResearchTools::parseResults(std::nullopt).empty());
    EXPECT_EQ(ResearchTools::searchObservation({}), "Aucun résultat.");
}

TEST(ResearchTools, theReadBudgetIsSharedWithAFloorAndHostsLoseEveryWww)
{
    // The budget is divided by the number of pages, rounded down: 5000 over three gives 1666.
    // Under apple 1400 over two gives 700, but over three it would give 466, so the floor of 500
    // applies.
    struct Case {
        AIBackendKind backend;
        size_t pages;
        size_t each;
    };
    for (const auto& c : std::initializer_list<Case> {
             { AIBackendKind::apple, 1, 1400 },
             { AIBackendKind::apple, 2, 700 },
             { AIBackendKind::apple, 3, 500 },
             { AIBackendKind::cloud, 3, 3000 },
             { AIBackendKind::ollama, 1, 5000 },
             { AIBackendKind::openAICompatible, 3, 1666 },
         })
        EXPECT_EQ(ResearchTools::perPageBudget(c.backend, c.pages), c.each) << static_cast<int>(c.backend) << " " << c.pages;

    EXPECT_EQ(ResearchTools::readingHost(*Url::parse("https://www.wiki.www.exemple.fr/x")), "wiki.exemple.fr");
    EXPECT_EQ(ResearchTools::readingHost(*Url::parse("mailto:a@b.fr")), "mailto:a@b.fr");
    // The limit counts characters of the page text only: "été" is three characters in five bytes,
    // and the heading is not counted.
    EXPECT_EQ(ResearchTools::readBlock(*Url::parse("https://a.fr/"), "été chaud", 3), "### https://a.fr/\nété\n\n");
}
