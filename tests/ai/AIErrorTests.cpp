/*
 * Pins the French texts users read for each kind of failure, and the stored JSON form of a chat
 * message, which must survive a round trip and be refused when incomplete.
 */
#include "ai/AIError.h"
#include "ai/ChatMessage.h"

#include <gtest/gtest.h>

namespace vantrel {

TEST(AIError, descriptionsAreTheUsersTexts)
{
    EXPECT_EQ(AIError::unavailable("Texte prêt").description(), "Texte prêt");
    EXPECT_EQ(AIError::notLocal().description(), "Vantrel n'accepte que des modèles qui tournent sur cet ordinateur (localhost).");
    EXPECT_EQ(AIError::badResponse().description(), "Réponse illisible du modèle local.");
    EXPECT_EQ(AIError::contextTooLong().description(), "La conversation est trop longue pour ce modèle. Je la raccourcis.");
    EXPECT_EQ(describe(CloudModelMissing {}), "L'opération n'a pas pu s'achever.");
    EXPECT_EQ(describe(Error::make(3, "Réseau")), "Réseau");
    EXPECT_EQ(describe(jsonReadError()), "Les données n'ont pas pu être lues car leur format est incorrect.");
}

TEST(ChatMessage, storedFormRoundTripsAndNeedsBothKeys)
{
    ChatMessage message { "tool", "résultat \"cité\"\n/ligne" };
    auto stored = message.toJSON();
    // The role comes first, where a plain nlohmann::json would sort "content" ahead of it; accents
    // and slashes stay unescaped.
    EXPECT_EQ(stored.dump(), R"({"role":"tool","content":"résultat \"cité\"\n/ligne"})");
    EXPECT_EQ(ChatMessage::fromJSON(nlohmann::json::parse(stored.dump())), message);
    // A missing key, a content that is not text, an array and null each give no message; below, an
    // unknown key is ignored.
    for (const char* text : { R"({"role":"user"})", R"({"content":"x"})", R"({"role":"user","content":3})", R"(["user","x"])", "null" })
        EXPECT_FALSE(ChatMessage::fromJSON(nlohmann::json::parse(text))) << text;
    EXPECT_EQ(ChatMessage::fromJSON(nlohmann::json::parse(R"({"content":"x","role":"user","extra":1})")), (ChatMessage { "user", "x" }));
}

}
