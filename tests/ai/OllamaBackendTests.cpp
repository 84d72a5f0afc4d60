/*
 * Exercises the Ollama backend through HTTP requests to a scripted server, for single answers,
 * streamed answers, the probe and the warm-up. A test first gives a path its reply, then runs the
 * call on the main loop, and last compares the outcome with what the server recorded. The fixture
 * points the backend's endpoints at that server, so the backends are built from a model name
 * alone. A route has to be set before the call, and a later route for the same path replaces the
 * earlier one.
 */
#include "BackendTestSupport.h"
#include "TestWaits.h"
#include "HttpTestServer.h"

#include "ai/OllamaBackend.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

using test::HttpTestServer;
using nlohmann::json;

const std::vector<ChatMessage> conversation { { "user", "Bonjour" }, { "assistant", "Salut" }, { "tool", "résultat" }, { "user", "Et alors ?" } };

// The stream holds one JSON object per line. dump() writes a line break inside content as an
// escape, so the one added here is the sole real one and ends the object.
std::string chatLine(const std::string& content, bool done = false)
{
    return json { { "model", "m" }, { "message", { { "role", "assistant" }, { "content", content } } }, { "done", done } }.dump() + "\n";
}

struct OllamaBackendTest : ::testing::Test {
    // server has to stay declared before endpoints: its address is read while endpoints is
    // constructed, and the reverse order of destruction lets endpoints go first.
    HttpTestServer server;
    test::EndpointsAt endpoints { server.url() };
};

}

TEST_F(OllamaBackendTest, oneShotRequestCarriesTheConversationAndTheModelsOptions)
{
    server.route("/api/chat", HttpTestServer::Reply::json(200, R"({"message":{"role":"assistant","content":"Voilà."},"done":true})"));
    // A qwen3 name gets the think key with or without a tag. gpt-oss gets none here, though the
    // streamed request sends it one.
    struct Case {
        const char* model;
        bool think;
    } cases[] = { { "qwen3:8b", true }, { "qwen3", true }, { "gpt-oss:20b", false }, { "llama3.2", false } };
    for (const auto& c : cases) {
        auto answer = test::completeNow(OllamaBackend(c.model), "Tu es Ivra.", conversation);
        ASSERT_TRUE(answer) << test::failureText(answer);
        EXPECT_EQ(answer.value(), "Voilà.");
        auto body = server.requests().back().json();
        EXPECT_EQ(server.requests().back().method, "POST");
        EXPECT_EQ(server.requests().back().header("Content-Type"), "application/json");
        EXPECT_FALSE(server.requests().back().hasHeader("Authorization"));
        EXPECT_EQ(body["model"], c.model);
        EXPECT_EQ(body["stream"], false);
        EXPECT_EQ(body["keep_alive"], "30m");
        EXPECT_EQ(body["options"], json({ { "temperature", 0.3 }, { "num_ctx", 8192 } }));
        // contains() has to be asked before body["think"] is read: body is not const, so indexing
        // a missing key would add it as null.
        EXPECT_EQ(body.contains("think"), c.think) << c.model;
        if (c.think) {
            EXPECT_EQ(body["think"], false);
        }
        json expected = json::array({ { { "role", "system" }, { "content", "Tu es Ivra." } } });
        for (const auto& message : conversation)
            expected.push_back({ { "role", message.role }, { "content", message.content } });
        EXPECT_EQ(body["messages"], expected);
    }
}

TEST_F(OllamaBackendTest, anEmptyConversationSendsOnlyTheSystemMessage)
{
    server.route("/api/chat", HttpTestServer::Reply::json(200, R"({"message":{"content":""}})"));
    auto answer = test::completeNow(OllamaBackend("qwen3:4b"), "Système", {});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.value(), "");
    EXPECT_EQ(server.requests().back().json()["messages"], json::parse(R"([{"role":"system","content":"Système"}])"));
}

TEST_F(OllamaBackendTest, repliesThatAreNotAnAnswerFailWithTheirTexts)
{
    // Three outcomes are told apart. A 404 gets the text about a model to install. JSON without a
    // string at message.content is unreadable, whether the status is 500 or 200, and the number 42
    // is not converted. A body that is not JSON gives the format text.
    struct Case {
        HttpTestServer::Reply reply;
        const char* text;
    } cases[] = {
        { HttpTestServer::Reply::json(404, R"({"error":"model 'qwen3:8b' not found"})"), "Le modèle « qwen3:8b » n'est pas installé. Téléchargez-le dans Réglages › Narvés." },
        { HttpTestServer::Reply::json(500, R"({"error":"model requires more system memory"})"), "Réponse illisible du modèle local." },
        { HttpTestServer::Reply::json(200, R"({"message":{"content":42}})"), "Réponse illisible du modèle local." },
        { HttpTestServer::Reply::json(200, R"([1,2])"), "Réponse illisible du modèle local." },
        { HttpTestServer::Reply::text(200, "pas du JSON"), "Les données n'ont pas pu être lues car leur format est incorrect." },
    };
    for (const auto& c : cases) {
        server.route("/api/chat", c.reply);
        auto answer = test::completeNow(OllamaBackend("qwen3:8b"), "S", conversation);
        ASSERT_FALSE(answer);
        EXPECT_EQ(test::failureText(answer), c.text);
    }
}

TEST_F(OllamaBackendTest, probeSaysRunningOnlyForA200)
{
    // An answer that did not come is returned as true, so that the checks expecting false fail as
    // well instead of passing on a missing callback.
    auto probe = [] {
        std::optional<bool> running;
        OllamaBackend::isRunning([&](bool value) { running = value; });
        EXPECT_TRUE(test::runUntil([&] { return running.has_value(); }, 5));
        return running.value_or(true);
    };
    server.route("/api/tags", HttpTestServer::Reply::json(200, R"({"models":[]})"));
    EXPECT_TRUE(probe());
    server.route("/api/tags", HttpTestServer::Reply::json(500, "{}"));
    EXPECT_FALSE(probe());
    auto silent = HttpTestServer::Reply::json(200, "{}");
    silent.headDelay = 5;
    server.route("/api/tags", silent);
    EXPECT_FALSE(probe()) << "the probe gives up after two seconds";
}

TEST(OllamaProbe, aRefusedConnectionIsNotRunningWithoutWaitingForTheTimeOut)
{
    test::EndpointsAt endpoints { "http://127.0.0.1:" + std::to_string(test::closedPort()) };
    std::optional<bool> running;
    OllamaBackend::isRunning([&](bool value) { running = value; });
    // Well within the probe's two seconds: the answer is the refusal, not
    // the time-out.
    ASSERT_TRUE(test::runUntil([&] { return running.has_value(); }, 1.0));
    EXPECT_FALSE(*running);
}

TEST_F(OllamaBackendTest, warmUpLoadsTheModelOnlyWhenTheServerRuns)
{
    server.route("/api/tags", HttpTestServer::Reply::json(200, R"({"models":[]})"));
    server.route("/api/generate", HttpTestServer::Reply::json(200, "{}"));
    OllamaBackend::warmUp("qwen3:8b");
    ASSERT_TRUE(test::runUntil([&] { return server.requestsTo("/api/generate").size() == 1; }));
    auto generate = server.requestsTo("/api/generate")[0];
    // The empty prompt asks for no text: Ollama then just loads the model, and keep_alive holds it
    // for the same thirty minutes as the chat requests.
    EXPECT_EQ(generate.json(), json::parse(R"({"model":"qwen3:8b","prompt":"","keep_alive":"30m"})"));

    server.route("/api/tags", HttpTestServer::Reply::json(503, "{}"));
    OllamaBackend::warmUp("qwen3:8b");
    // Two probes are expected because the first warm-up sent one too. Once the second has reached
    // the server, the loop runs a little longer so that a wrong load request would have time to
    // show up.
    ASSERT_TRUE(test::runUntil([&] { return server.requestsTo("/api/tags").size() == 2; }));
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_EQ(server.requestsTo("/api/generate").size(), 1u);
}

TEST_F(OllamaBackendTest, streamedReplyGrowsLineByLineAndEndsWithTheServer)
{
    server.route("/api/chat", HttpTestServer::Reply::stream({ chatLine("Bon"), chatLine("jour"), chatLine(" à"), chatLine(" vous"), chatLine("", true) }));
    auto collected = test::collect(OllamaBackend("gpt-oss:20b").stream("S", conversation));
    ASSERT_TRUE(collected.ended);
    EXPECT_FALSE(collected.failure) << collected.failureText();
    // Each element is the whole reply so far, not the new piece: "Bon" and "jour" give "Bon", then
    // "Bonjour". The fifth line has empty content and adds no element.
    EXPECT_EQ(collected.elements, (std::vector<std::string> { "Bon", "Bonjour", "Bonjour à", "Bonjour à vous" }));
    auto body = server.requests().back().json();
    EXPECT_EQ(body["stream"], true);
    EXPECT_EQ(body["think"], false) << "the stream quiets gpt-oss too";
    EXPECT_EQ(body["options"]["num_ctx"], 8192);
}

TEST_F(OllamaBackendTest, streamedRequestThinksOnlyForQuietModels)
{
    server.route("/api/chat", HttpTestServer::Reply::stream({ chatLine("ok", true) }));
    for (const char* model : { "qwen3:4b", "gpt-oss", "llama3.2" }) {
        test::collect(OllamaBackend(model).stream("S", {}));
        bool quiet = std::string(model) != "llama3.2";
        EXPECT_EQ(server.requests().back().json().contains("think"), quiet) << model;
    }
}

TEST_F(OllamaBackendTest, aFailureInTheMiddleOfAStreamEndsItAsAFailure)
{
    // The error comes as a line of the stream, after a piece was already delivered. That piece
    // stays, and the server's own words become the failure text. The line break is a separate
    // literal because a raw string would not turn the escape into one.
    server.route("/api/chat", HttpTestServer::Reply::stream({ chatLine("Bon"), R"({"error":"an error was encountered while running the model"})"
                                                                                  "\n" }));
    auto collected = test::collect(OllamaBackend("qwen3:8b").stream("S", conversation));
    ASSERT_TRUE(collected.ended);
    EXPECT_EQ(collected.elements, (std::vector<std::string> { "Bon" }));
    EXPECT_EQ(collected.failureText(), "an error was encountered while running the model");
}

TEST_F(OllamaBackendTest, aStreamCutBeforeItsLastLineIsNotAnAnswer)
{
    auto cut = HttpTestServer::Reply::stream({ chatLine("Bon"), chatLine("jour") });
    // Neither line says done and the connection breaks off, so the partial text is delivered but
    // the end carries a failure.
    cut.cutAfterChunks = true;
    server.route("/api/chat", cut);
    auto collected = test::collect(OllamaBackend("qwen3:8b").stream("S", conversation));
    ASSERT_TRUE(collected.ended);
    EXPECT_EQ(collected.last(), "Bonjour");
    EXPECT_EQ(collected.failureText(), "La connexion réseau a été perdue.");

    // An empty reply is an empty answer, not a cut one.
    server.route("/api/chat", HttpTestServer::Reply::stream({ "\n" }));
    // No done line comes here either; the difference from the case above is that the server closes
    // the reply properly.
    auto empty = test::collect(OllamaBackend("qwen3:8b").stream("S", conversation));
    EXPECT_TRUE(empty.ended);
    EXPECT_TRUE(empty.elements.empty());
    EXPECT_FALSE(empty.failure);
}

TEST_F(OllamaBackendTest, streamErrorStatusesGiveTheModelTextOrTheGenericText)
{
    // This body does not name the model, so the name in the text comes from the backend. Streams
    // also report a 500 differently from one-shot calls: the status and the raw body appear in the
    // text.
    server.route("/api/chat", HttpTestServer::Reply::json(404, R"({"error":"model not found"})"));
    auto missing = test::collect(OllamaBackend("mistral:7b").stream("S", conversation));
    EXPECT_EQ(missing.failureText(), "Le modèle « mistral:7b » n'est pas installé. Téléchargez-le dans Réglages › Narvés.");

    server.route("/api/chat", HttpTestServer::Reply::json(500, R"({"error":"boom"})"));
    auto broken = test::collect(OllamaBackend("mistral:7b").stream("S", conversation));
    EXPECT_EQ(broken.failureText(), R"(HTTP 500 · {"error":"boom"})");
}

TEST_F(OllamaBackendTest, stoppingTheConsumerClosesTheConnection)
{
    auto endless = HttpTestServer::Reply::stream({ chatLine("Il"), chatLine(" était") });
    endless.endless = true;
    endless.filler = chatLine(" encore");
    endless.chunkDelay = 0.02;
    server.route("/api/chat", endless);
    auto stream = OllamaBackend("qwen3:8b").stream("S", conversation);
    std::vector<std::string> seen;
    stream->consume([&](const std::string& whole) { seen.push_back(whole); }, [](std::optional<AIFailure>) { ADD_FAILURE() << "no end after a stop"; });
    // Four elements need the first two pieces and two fillers, so the stop falls in the middle of
    // a running reply.
    ASSERT_TRUE(test::runUntil([&] { return seen.size() >= 4; }));
    stream.reset();
    ASSERT_TRUE(test::runUntil([&] { return server.droppedReplies() == 1; }));
    size_t count = seen.size();
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_EQ(seen.size(), count);
}

}
