// The keyword assistant: requests as people type them, through service
// choice, the play flag, the cleaned words, the escaped search address and
// the answer.
#include "tv/TVAssistant.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

struct PlanCase {
    const char* request;
    const char* key;
    bool play;
    const char* url;
    const char* summary;
};

TEST(TVAssistantTest, requestsBecomePlans)
{
    const PlanCase cases[] = {
        // The dock's suggestions and its placeholder.
        { "Lance une musique relaxante sur YouTube", "youtube", true, "https://www.youtube.com/results?search_query=musique%20relaxante",
            "Je lance « musique relaxante » sur YouTube." },
        { "Trouve un documentaire sur Arte", "arte", false, "https://www.arte.tv/fr/search/?q=documentaire", "Je cherche « documentaire » sur Arte." },
        { "Mets du lo-fi sur Spotify", "spotify", true, "https://open.spotify.com/search/lo-fi", "Je lance « lo-fi » sur Spotify." },
        { "Cherche un super film sur YouTube et lance-le", "youtube", true,
            "https://www.youtube.com/results?search_query=super%20film%20lance-le", "Je lance « super film lance-le » sur YouTube." },
        // The earlier row wins, and both names leave the words.
        { "Netflix ou YouTube", "youtube", false, "https://www.youtube.com/results?search_query=ou", "Je cherche « ou » sur YouTube." },
        // Plain substrings: "carte" holds "arte", "playlist" holds "play".
        { "Cherche une carte", "arte", false, "https://www.arte.tv/fr/search/?q=carte", "Je cherche « carte » sur Arte." },
        { "Mets ma playlist", "spotify", true, "https://open.spotify.com/search/ma%20playlist", "Je lance « ma playlist » sur Spotify." },
        { "Une chanson sur YouTube", "youtube", false, "https://www.youtube.com/results?search_query=chanson", "Je cherche « chanson » sur YouTube." },
        { "Un anime", "crunchyroll", false, "https://www.crunchyroll.com/search?q=anime", "Je cherche « anime » sur Crunchyroll." },
        // "met " needs its space; "mettre" is no verb, "mets" is.
        { "Il met", "youtube", false, "https://www.youtube.com/results?search_query=il", "Je cherche « il » sur YouTube." },
        { "mettre Arte", "arte", false, "https://www.arte.tv/fr/search/?q=mettre", "Je cherche « mettre » sur Arte." },
        { "Il met Arte", "arte", true, "https://www.arte.tv/fr/search/?q=il", "Je lance « il » sur Arte." },
        // Nothing left: the request as typed is searched.
        { "Lance YouTube", "youtube", true, "https://www.youtube.com/results?search_query=Lance%20YouTube", "Je lance «  » sur YouTube." },
        { "Lance Amélie sur Netflix", "netflix", true, "https://www.netflix.com/search?q=amelie", "Je lance « amelie » sur Netflix." },
        { "Regarde France TV", "francetv", true, "https://www.france.tv/recherche/?q=Regarde%20France%20TV", "Je lance «  » sur france.tv." },
        // Words that would change the address are escaped.
        { "Trouve Tom & Jerry !", "youtube", false, "https://www.youtube.com/results?search_query=tom%20%26%20jerry",
            "Je cherche « tom & jerry » sur YouTube." },
        { "AC/DC sur Deezer", "deezer", false, "https://www.deezer.com/search/ac%2Fdc", "Je cherche « ac/dc » sur Deezer." },
        { "Joue quoi? sur Spotify", "spotify", true, "https://open.spotify.com/search/quoi", "Je lance « quoi » sur Spotify." },
        { "", "youtube", false, "https://www.youtube.com/results?search_query=", "Je cherche «  » sur YouTube." },
    };
    for (const auto& entry : cases) {
        auto plan = TVAssistant::plan(entry.request);
        EXPECT_EQ(plan.channelID.value_or(""), entry.key) << entry.request;
        EXPECT_EQ(plan.play, entry.play) << entry.request;
        EXPECT_EQ(plan.url.absoluteString(), entry.url) << entry.request;
        EXPECT_EQ(plan.summary, entry.summary) << entry.request;
    }
}

TEST(TVAssistantTest, foldingAndOddInput)
{
    EXPECT_EQ(TVAssistant::fold("Écoute AMÉLIE ça"), "ecoute amelie ca");
    // Two equal fillers share their space: only the first goes.
    EXPECT_EQ(TVAssistant::plan("la la land").summary, "Je cherche « la land » sur YouTube.");
    // Broken UTF-8 and lone punctuation still give a plan.
    auto broken = TVAssistant::plan(std::string("\xff\xfe lance"));
    EXPECT_TRUE(broken.play);
    EXPECT_EQ(broken.channelID.value_or(""), "youtube");
    EXPECT_EQ(TVAssistant::plan("!!!").url.absoluteString(), "https://www.youtube.com/results?search_query=%21%21%21");
    EXPECT_EQ(TVAssistant::searchURL("inconnu", "x").absoluteString(), "https://www.youtube.com/results?search_query=x");
}

}
}
