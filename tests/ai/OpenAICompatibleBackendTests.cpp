/*
 * Exercises the backend for servers that speak the OpenAI chat format, with single JSON answers
 * and with server-sent events. The fixture builds a backend straight from its server's address; a
 * test sets the reply of the completions path, runs the call, and compares the outcome or the
 * recorded request. The two ways of asking differ on a bad status: the stream puts it in the
 * failure text with the start of the body, while the one-shot call judges the body alone.
 */
#include "BackendTestSupport.h"
#include "HttpTestServer.h"

#include "ai/OpenAICompatibleBackend.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

using test::HttpTestServer;
using nlohmann::json;

// A system entry inside the conversation has to keep its place: it goes out last and is not merged
// with the leading system message.
const std::vector<ChatMessage> shortConversation { { "user", "Question" }, { "system", "note" } };

std::string sse(const std::string& payload)
{
    // A blank line ends an event, hence the two line breaks.
    return "data: " + payload + "\n\n";
}

std::string delta(const std::string& content)
{
    return sse(json { { "choices", json::array({ { { "index", 0 }, { "delta", { { "content", content } } } } }) } }.dump());
}

struct OpenAICompatibleTest : ::testing::Test {
    HttpTestServer server;

    OpenAICompatibleBackend backend(const std::string& model = "local-model") const { return OpenAICompatibleBackend(*Url::parse(server.url()), model); }
};

}

TEST_F(OpenAICompatibleTest, oneShotRequestAndAnswer)
{
    server.route("/v1/chat/completions", HttpTestServer::Reply::json(200, R"({"choices":[{"message":{"role":"assistant","content":"Réponse"}}]})"));
    auto answer = test::completeNow(backend(), "Système", shortConversation);
    ASSERT_TRUE(answer) << test::failureText(answer);
    EXPECT_EQ(answer.value(), "Réponse");
    auto body = server.requests().back().json();
    // The whole body is compared, so an extra key would fail the test; the one-shot request thus
    // carries no stream key at all.
    EXPECT_EQ(body, json::parse(R"({"messages":[{"role":"system","content":"Système"},{"role":"user","content":"Question"},{"role":"system","content":"note"}],
        "temperature":0.3,"model":"local-model"})"));
    EXPECT_EQ(server.requests().back().header("Content-Type"), "application/json");
    EXPECT_FALSE(server.requests().back().hasHeader("Authorization"));
}

TEST_F(OpenAICompatibleTest, anEmptyModelLeavesTheKeyOut)
{
    server.route("/v1/chat/completions", HttpTestServer::Reply::json(200, R"({"choices":[{"message":{"content":""}}]})"));
    auto answer = test::completeNow(backend(""), "S", {});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.value(), "") << "an empty answer is an answer";
    EXPECT_FALSE(server.requests().back().json().contains("model"));
    // The same path now gets an event stream whose sole event is the end marker, enough for the
    // streamed request to be recorded.
    server.route("/v1/chat/completions", HttpTestServer::Reply::stream({ "data: [DONE]\n\n" }, "text/event-stream"));
    test::collect(backend("").stream("S", {}));
    EXPECT_FALSE(server.requests().back().json().contains("model"));
    EXPECT_EQ(server.requests().back().json()["stream"], true);
}

TEST_F(OpenAICompatibleTest, oneShotFailures)
{
    // An empty list of choices or a message without content is a failure, unlike empty content,
    // which is accepted as an answer. Text that is not JSON gets the format text instead of the
    // unreadable one.
    struct Case {
        HttpTestServer::Reply reply;
        const char* text;
    } cases[] = {
        { HttpTestServer::Reply::json(200, R"({"choices":[]})"), "Réponse illisible du modèle local." },
        { HttpTestServer::Reply::json(200, R"({"choices":[{"message":{}}]})"), "Réponse illisible du modèle local." },
        // The status is not read: a JSON error body is an unreadable answer.
        { HttpTestServer::Reply::json(500, R"({"error":{"message":"boom"}})"), "Réponse illisible du modèle local." },
        { HttpTestServer::Reply::text(500, "Internal Server Error"), "Les données n'ont pas pu être lues car leur format est incorrect." },
    };
    for (const auto& c : cases) {
        server.route("/v1/chat/completions", c.reply);
        auto answer = test::completeNow(backend(), "S", shortConversation);
        ASSERT_FALSE(answer);
        EXPECT_EQ(test::failureText(answer), c.text);
    }
}

TEST_F(OpenAICompatibleTest, onlyThisComputerIsAccepted)
{
    for (const char* base : { "http://192.168.1.20:1234", "http://127.0.0.2:1234", "http://example.com" }) {
        OpenAICompatibleBackend remote(*Url::parse(base), "m");
        auto answer = test::completeNow(remote, "S", shortConversation);
        ASSERT_FALSE(answer);
        EXPECT_EQ(test::failureText(answer), "Vantrel n'accepte que des modèles qui tournent sur cet ordinateur (localhost).");
        auto streamed = test::collect(remote.stream("S", shortConversation));
        EXPECT_TRUE(streamed.ended);
        EXPECT_EQ(streamed.failureText(), "Vantrel n'accepte que des modèles qui tournent sur cet ordinateur (localhost).");
    }
}

TEST_F(OpenAICompatibleTest, eventsGrowTheReplyUntilTheServerCloses)
{
    server.route("/v1/chat/completions", HttpTestServer::Reply::stream({
                                             ": un commentaire\n\n",
                                             sse(R"({"choices":[{"delta":{"role":"assistant"}}]})"),
                                             delta("Bon"),
                                             "event: message\n",
                                             delta("jour"),
                                             sse(R"({"choices":[{"delta":{},"finish_reason":"stop"}]})"),
                                             "data: [DONE]\n\n",
                                         },
                                             "text/event-stream"));
    // Seven chunks give two elements: the comment, the delta with just a role, the empty delta and
    // the end marker add no text, and the event line belongs to the same event as the "jour" that
    // follows it.
    auto collected = test::collect(backend().stream("S", shortConversation));
    ASSERT_TRUE(collected.ended);
    EXPECT_FALSE(collected.failure) << collected.failureText();
    EXPECT_EQ(collected.elements, (std::vector<std::string> { "Bon", "Bonjour" }));
    auto body = server.requests().back().json();
    EXPECT_EQ(body["stream"], true);
    EXPECT_EQ(body["temperature"], 0.3);
}

TEST_F(OpenAICompatibleTest, aReportedFailureEndsTheStreamAsAFailure)
{
    server.route("/v1/chat/completions", HttpTestServer::Reply::stream({ delta("Bon"), sse(R"({"error":{"message":"Le contexte déborde","type":"server_error"}})") }, "text/event-stream"));
    auto collected = test::collect(backend().stream("S", shortConversation));
    EXPECT_EQ(collected.elements, (std::vector<std::string> { "Bon" }));
    EXPECT_EQ(collected.failureText(), "Le contexte déborde");
}

TEST_F(OpenAICompatibleTest, errorStatusesEndWithTheGenericText)
{
    // Line breaks vanish without a space in their place, and an empty body still leaves the
    // separator. The fourth case keeps 150 + 10 of its 171 characters. The fifth keeps 159 + 1,
    // which is 161 bytes because é takes two in UTF-8, so the limit counts characters and not
    // bytes.
    struct Case {
        HttpTestServer::Reply reply;
        std::string text;
    } cases[] = {
        { HttpTestServer::Reply::text(500, "Internal Server Error"), "HTTP 500 · Internal Server Error" },
        { HttpTestServer::Reply::text(500, ""), "HTTP 500 · " },
        { HttpTestServer::Reply::text(503, "ligne un\nligne deux\n"), "HTTP 503 · ligne unligne deux" },
        // Only 160 characters reach the text, whole characters.
        { HttpTestServer::Reply::text(502, std::string(150, 'a') + std::string(20, 'x') + "é"), "HTTP 502 · " + std::string(150, 'a') + std::string(10, 'x') },
        { HttpTestServer::Reply::text(502, std::string(159, 'a') + "ééé"), "HTTP 502 · " + std::string(159, 'a') + "é" },
    };
    for (const auto& c : cases) {
        server.route("/v1/chat/completions", c.reply);
        auto collected = test::collect(backend().stream("S", shortConversation));
        ASSERT_TRUE(collected.ended);
        EXPECT_EQ(collected.failureText(), c.text);
    }
}

TEST_F(OpenAICompatibleTest, aHugeErrorBodyIsReadOnlyInPart)
{
    // An error reply that never ends: reading stops after about 2000
    // characters and the connection is dropped.
    auto endless = HttpTestServer::Reply::stream({ std::string(500, 'e') + "\n" }, "text/plain");
    endless.status = 500;
    endless.endless = true;
    // The lines are 500 characters long, so about four of them reach the reading limit. The
    // failure text then keeps the first 160 characters.
    endless.filler = std::string(500, 'e') + "\n";
    endless.chunkDelay = 0.005;
    server.route("/v1/chat/completions", endless);
    auto collected = test::collect(backend().stream("S", shortConversation));
    ASSERT_TRUE(collected.ended);
    EXPECT_EQ(collected.failureText(), "HTTP 500 · " + std::string(160, 'e'));
    // The reply has no end of its own, so a dropped one means that the client closed the
    // connection.
    EXPECT_TRUE(test::runUntil([&] { return server.droppedReplies() == 1; }));
}

}
