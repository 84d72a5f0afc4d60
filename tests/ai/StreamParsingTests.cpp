/*
 * Feeds single lines of streamed chat answers to the line parsers and checks what each one takes
 * out of them. The text parsers return an optional: a string is the next piece of the answer, and
 * nullopt means that the line carries no text. Error messages and the end of an Ollama answer are
 * read by functions of their own. The last test covers the prefix helper, whose limit counts
 * characters, not bytes.
 */
#include "ai/StreamLines.h"

#include <gtest/gtest.h>

namespace vantrel {

// The prefix "data:" must open the line, so the last case, with a space before it, gives nothing.
// Blanks around the payload are dropped, but those inside the content stay: " x " comes back
// whole.
TEST(StreamParsing, chatCompletionEvents)
{
    struct Case {
        const char* line;
        std::optional<std::string> piece;
    } cases[] = {
        { R"(data: {"choices":[{"delta":{"content":"Bon"}}]})", "Bon" },
        { R"(data:{"choices":[{"delta":{"content":"jour"}}]})", "jour" },
        { "data: \t {\"choices\":[{\"delta\":{\"content\":\" x \"}}]} \t", " x " },
        { "data: [DONE]", std::nullopt },
        { "data:[DONE]", std::nullopt },
        { "data:   [DONE]   ", std::nullopt },
        { R"(data: {"choices":[{"delta":{"role":"assistant"}}]})", std::nullopt },
        { R"(data: {"choices":[{"delta":{"content":null}}]})", std::nullopt },
        { R"(data: {"choices":[{"delta":{"content":7}}]})", std::nullopt },
        { R"(data: {"choices":[]})", std::nullopt },
        { R"(data: {"choices":{}})", std::nullopt },
        { R"(data: [1,2])", std::nullopt },
        { "data: pas du json", std::nullopt },
        { "event: message", std::nullopt },
        { ": ping", std::nullopt },
        { "", std::nullopt },
        { R"( data: {"choices":[{"delta":{"content":"x"}}]})", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseSSEChatDelta(c.line), c.piece) << c.line;
}

// The outer type is not enough: input_json_delta also arrives as a content_block_delta and must
// give no text, so the inner delta type decides.
TEST(StreamParsing, anthropicEvents)
{
    struct Case {
        const char* line;
        std::optional<std::string> piece;
    } cases[] = {
        { R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Bon"}})", "Bon" },
        { R"(data: {"type":"message_start","message":{"id":"m","content":[]}})", std::nullopt },
        { R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})", std::nullopt },
        { R"(data: {"type":"ping"})", std::nullopt },
        { R"(data: {"type":"content_block_delta","delta":{"type":"input_json_delta","partial_json":"{"}})", std::nullopt },
        { R"(data: {"type":"message_delta","delta":{"stop_reason":"end_turn"}})", std::nullopt },
        { R"(data: {"type":"message_stop"})", std::nullopt },
        { "event: content_block_delta", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseAnthropicDelta(c.line), c.piece) << c.line;
}

TEST(StreamParsing, ollamaLines)
{
    EXPECT_EQ(parseOllamaChatLine(R"({"message":{"role":"assistant","content":"Bon"},"done":false})"), "Bon");
    // An empty content is still a piece, "", while a line without a message gives nullopt.
    EXPECT_EQ(parseOllamaChatLine(R"({"message":{"role":"assistant","content":""},"done":true})"), "");
    EXPECT_EQ(parseOllamaChatLine(R"({"done":true})"), std::nullopt);
    EXPECT_EQ(parseOllamaChatLine("pas du json"), std::nullopt);
    EXPECT_TRUE(ollamaLineIsDone(R"({"message":{"content":""},"done":true})"));
    EXPECT_FALSE(ollamaLineIsDone(R"({"message":{"content":"x"},"done":false})"));
    // Only the JSON boolean true ends the answer; the string "true" does not.
    EXPECT_FALSE(ollamaLineIsDone(R"({"done":"true"})"));
}

TEST(StreamParsing, failuresReportedInsideAStream)
{
    EXPECT_EQ(ollamaLineError(R"({"error":"out of memory"})"), "out of memory");
    EXPECT_EQ(ollamaLineError(R"({"message":{"content":"x"}})"), std::nullopt);
    // A null error counts as no error.
    EXPECT_EQ(ollamaLineError(R"({"error":null,"message":{"content":"x"}})"), std::nullopt);
    EXPECT_EQ(sseErrorMessage(R"(data: {"error":{"message":"Rate limit","type":"rate_limit"}})"), "Rate limit");
    EXPECT_EQ(sseErrorMessage(R"(data: {"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"), "Overloaded");
    EXPECT_EQ(sseErrorMessage(R"(data: {"error":"panne"})"), "panne");
    // An error event without a message still has to be reported, so a general text takes its
    // place.
    EXPECT_EQ(sseErrorMessage(R"(data: {"type":"error"})"), "Le fournisseur a signalé une erreur.");
    EXPECT_EQ(sseErrorMessage(R"(data: {"choices":[{"delta":{"content":"x"}}]})"), std::nullopt);
    EXPECT_EQ(sseErrorMessage("data: [DONE]"), std::nullopt);
    EXPECT_EQ(sseErrorMessage("event: error"), std::nullopt);
}

TEST(StreamParsing, prefixesNeverCutACharacter)
{
    EXPECT_EQ(utf8Prefix("Bonjour", 3), "Bon");
    // The limit is 2 characters: "ét" is already 3 bytes in UTF-8, as é takes two.
    EXPECT_EQ(utf8Prefix("été", 2), "ét");
    EXPECT_EQ(utf8Prefix("", 160), "");
    EXPECT_EQ(utf8Prefix("court", 160), "court");
    // C3 opens a two-byte sequence whose second byte is missing; EF BF BD is the UTF-8 form of
    // U+FFFD.
    EXPECT_EQ(utf8Prefix("a\xC3", 5), "a\xEF\xBF\xBD") << "invalid bytes become a replacement character";
}

}
