// The cloud backend against real HTTP servers on 127.0.0.1, with its keys in
// a real gnome-keyring of a private D-Bus session (scripts/with-keyring.sh),
// stored the way a user does it: with secret-tool.
#include "HttpTestServer.h"
#include "ai/BackendTestSupport.h"

#include "ai/CloudAPIKey.h"
#include "ai/CloudBackend.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vantrel {

namespace {

using test::HttpTestServer;
using nlohmann::json;

// Runs secret-tool with an argument vector, `input` on its standard input.
bool secretTool(const std::vector<std::string>& arguments, const std::string& input = "")
{
    // The vector only borrows the characters of the strings in arguments, which live until the
    // call returns. The null pointer pushed last marks the end of the vector for GLib.
    std::vector<const char*> argv { "secret-tool" };
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // Standard input is a pipe so that the key can be passed there and never appears in the
    // argument vector. The tool's standard output is discarded; its errors still go where this
    // process sends its own.
    GSubprocess* process = g_subprocess_newv(argv.data(), static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE), &error);
    if (!process) {
        // ASSERT macros need a function that returns void, so a failed start is recorded with
        // ADD_FAILURE and told to the caller through the result.
        ADD_FAILURE() << (error ? error->message : "secret-tool");
        if (error)
            g_error_free(error);
        return false;
    }
    GBytes* bytes = g_bytes_new(input.data(), input.size());
    // Writes the input, closes the pipe so that the tool sees its end, and waits for the exit. A
    // true result speaks only for this exchange, so the exit status is asked for separately, and
    // only afterwards, because it is not defined before the process has ended.
    bool ok = g_subprocess_communicate(process, bytes, nullptr, nullptr, nullptr, &error) && g_subprocess_get_successful(process);
    if (error)
        g_error_free(error);
    g_bytes_unref(bytes);
    g_object_unref(process);
    return ok;
}

// A failed ASSERT here leaves this helper, not the test that called it: the test is marked as
// failed but runs on without its key.
void storeKey(const std::string& account, const std::string& key)
{
    ASSERT_TRUE(secretTool({ "store", "--label=Clé " + account, "service", cloudAPIKeyService, "account", account }, key));
}

// Results are ignored, because an account without a stored key is a normal case here. The keyring
// outlives a single test, so keys left by an earlier one have to go before the next begins.
void clearKeys()
{
    for (auto provider : allCloudProviders)
        secretTool({ "clear", "service", cloudAPIKeyService, "account", std::string(rawValue(provider)) });
}

// Everything the process writes to its standard output and error while it
// lives (libraries' warnings included).
class OutputCapture {
public:
    // Works on the file descriptors rather than on the C++ streams, so it also catches what C
    // libraries write. The flushes come first: text still buffered from before the capture would
    // otherwise end up in the file.
    OutputCapture()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        m_savedOut = dup(STDOUT_FILENO);
        m_savedError = dup(STDERR_FILENO);
        int file = open(m_folder.file("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Both descriptors now refer to one open file and share its write position, so output and
        // errors follow each other instead of overwriting each other. The descriptor from open can
        // then be closed, since the copies keep the file open.
        dup2(file, STDOUT_FILENO);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    // Gives the real output back even when a failed ASSERT leaves the test before text() is
    // called.
    ~OutputCapture() { restore(); }

    // Reading ends the capture: the descriptors are restored first, which flushes the last
    // buffered text into the file. What is printed after this call goes to the real output again.
    std::string text()
    {
        restore();
        std::ifstream file(m_folder.file("output"));
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

private:
    void restore()
    {
        // A negative descriptor means already restored. This lets text() and the destructor both
        // call restore() without closing a descriptor twice.
        if (m_savedOut < 0)
            return;
        // Must come before the dup2 calls, or text buffered during the capture would reach the
        // real output and be absent from the file.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(m_savedOut, STDOUT_FILENO);
        dup2(m_savedError, STDERR_FILENO);
        close(m_savedOut);
        close(m_savedError);
        m_savedOut = m_savedError = -1;
    }

    // Members are destroyed after the destructor's body, so the folder is still there when
    // restore() flushes into its file.
    test::TemporaryFolder m_folder;
    int m_savedOut { -1 };
    int m_savedError { -1 };
};

// Builds {"choices":[{"message":{"role":"assistant","content":"..."}}]}. The array is spelled out
// because nlohmann::json reads a braced list of pairs that begin with a string as an object.
std::string chatAnswer(const std::string& content)
{
    return json { { "choices", json::array({ { { "message", { { "role", "assistant" }, { "content", content } } } } }) } }.dump();
}

// The blank line after the payload is what ends an event in an event stream. Callers that need a
// named event put an "event: ..." line in front of the result.
std::string sse(const json& payload)
{
    return "data: " + payload.dump() + "\n\n";
}

const std::vector<ChatMessage> conversation { { "user", "Bonjour" } };
const std::string keyMissing = "Ajoutez votre clé API dans Réglages › Narvés › Moteur.";
const std::string keyRefused = "Clé API refusée par le fournisseur. Vérifiez-la dans les réglages.";
const std::string httpsOnly = "L'adresse du fournisseur doit commencer par https://";

// The order of the members matters: the endpoints need the server's address, the defaults need the
// folder, and the settings need the defaults and the appearance. Destruction runs the other way
// round, so what was built on another member goes first.
struct CloudBackendTest : ::testing::Test {
    HttpTestServer server;
    test::EndpointsAt endpoints { server.url() };
    test::TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };

    CloudBackendTest() { clearKeys(); }
    // Runs before the members are destroyed, so the defaults are synchronized while the folder of
    // their file still exists.
    ~CloudBackendTest() override { defaults.synchronize(); }

    // The backend appends its own path to this base: the requests arrive at
    // /custom/v1/chat/completions and /custom/v1/models.
    std::string customBase() const { return server.url("/custom/v1"); }
    // The settings are passed along because the backend writes to them when it replaces a missing
    // model.
    CloudBackend custom(const std::string& model = "m") { return CloudBackend(CloudProvider::custom, model, customBase(), &settings); }
};

}

TEST_F(CloudBackendTest, aKeyStoredWithSecretToolIsSentAsBearerAndNeverShown)
{
    const std::string key = "sk-vantrel-test-4f2a9c";
    // As `echo … | secret-tool store …` leaves it: with its line break.
    storeKey("custom", key + "\n");
    // The stored value ends with a line break, which could not be part of a header value; loading
    // has to trim it.
    EXPECT_EQ(loadCloudAPIKey(CloudProvider::custom), key);

    // Starts after the key is stored and before the first request, so what the backend and its
    // libraries print about the requests is caught.
    OutputCapture output;
    server.route("/custom/v1/chat/completions", HttpTestServer::Reply::json(200, chatAnswer("Bonjour !")));
    // The prompt becomes the leading system message. A turn of the conversation that calls itself
    // "system" is sent with the role "user", so only the prompt keeps the system role, as the
    // expected body below shows.
    auto answer = test::completeNow(custom("gpt-x"), "Système", { { "user", "Salut" }, { "assistant", "Oui ?" }, { "system", "règle" } });
    ASSERT_TRUE(answer) << test::failureText(answer);
    EXPECT_EQ(answer.value(), "Bonjour !");
    auto request = server.requestsTo("/custom/v1/chat/completions").back();
    EXPECT_EQ(request.header("Authorization"), "Bearer " + key);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.hasHeader("Cookie"));
    EXPECT_FALSE(request.hasHeader("X-Title"));
    EXPECT_EQ(request.json(), json::parse(R"({"model":"gpt-x","messages":[{"role":"system","content":"Système"},{"role":"user","content":"Salut"},
        {"role":"assistant","content":"Oui ?"},{"role":"user","content":"règle"}]})"));

    // A provider that echoes the key: the text shows it masked.
    std::vector<std::string> texts;
    // The replies that follow repeat the key in a JSON error, in plain text and in an event of a
    // stream. The resulting texts are gathered first and compared only after the capture has
    // ended, so that messages of failed checks are not swallowed by the file.
    server.route("/custom/v1/chat/completions", HttpTestServer::Reply::json(500, R"({"error":{"message":"Incorrect API key provided: )" + key + R"("}})"));
    texts.push_back(test::failureText(test::completeNow(custom(), "S", conversation)));
    server.route("/custom/v1/chat/completions", HttpTestServer::Reply::text(500, "bad key " + key));
    texts.push_back(test::failureText(test::completeNow(custom(), "S", conversation)));
    // Uses the plain text reply set just above, this time through stream(). Its text comes without
    // the introduction that the one-shot answer puts before it, which is why texts[1] and texts[2]
    // differ.
    texts.push_back(test::collect(custom().stream("S", conversation)).failureText());
    server.route("/custom/v1/chat/completions", HttpTestServer::Reply::stream({ sse({ { "error", { { "message", "key " + key + " revoked" } } } }) }, "text/event-stream"));
    texts.push_back(test::collect(custom().stream("S", conversation)).failureText());
    server.route("/custom/v1/chat/completions", HttpTestServer::Reply::json(401, "{}"));
    // For a refused key the provider's body plays no part: a fixed text is shown.
    texts.push_back(test::failureText(test::completeNow(custom(), "S", conversation)));

    std::string printed = output.text();
    EXPECT_EQ(texts[0], "Le fournisseur a répondu : Incorrect API key provided: ••••");
    EXPECT_EQ(texts[1], "Le fournisseur a répondu : HTTP 500 · bad key ••••");
    EXPECT_EQ(texts[2], "HTTP 500 · bad key ••••");
    EXPECT_EQ(texts[3], "Le fournisseur a répondu : key •••• revoked");
    EXPECT_EQ(texts[4], keyRefused);
    for (const auto& text : texts)
        EXPECT_EQ(text.find(key), std::string::npos) << text;
    EXPECT_EQ(printed.find(key), std::string::npos) << printed;
}

TEST_F(CloudBackendTest, withoutAKeyNothingIsSent)
{
    EXPECT_FALSE(loadCloudAPIKey(CloudProvider::custom));
    EXPECT_EQ(test::failureText(test::completeNow(custom(), "S", conversation)), keyMissing);
    EXPECT_EQ(test::collect(custom().stream("S", conversation)).failureText(), keyMissing);
    // The optional tells "not called yet" from "called with an empty list". A missing key has to
    // end in the second, so that a caller waiting for the list is not left hanging.
    std::optional<std::vector<std::string>> models;
    CloudBackend::listModels(CloudProvider::custom, customBase(), [&](std::vector<std::string> list) { models = list; });
    ASSERT_TRUE(test::runUntil([&] { return models.has_value(); }));
    EXPECT_TRUE(models->empty());
    // A key made only of spaces is no key.
    storeKey("custom", "  \n");
    EXPECT_EQ(test::failureText(test::completeNow(custom(), "S", conversation)), keyMissing);
    // Covers each attempt above, the listing included: the key is checked before a connection is
    // made.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CloudBackendTest, plainHttpOnlyForAnAddressOnThisComputer)
{
    // With a key in place, the refusals below can only come from the address.
    storeKey("custom", "sk-local");
    server.route("/any/path/chat/completions", HttpTestServer::Reply::json(200, chatAnswer("local")));
    CloudBackend local(CloudProvider::custom, "m", server.url("/any/path"), &settings);
    auto answer = test::completeNow(local, "S", conversation);
    ASSERT_TRUE(answer) << test::failureText(answer);
    EXPECT_EQ(answer.value(), "local");

    for (const char* base : { "http://192.168.1.20:8080/v1", "http://example.com/v1", "", "pas une adresse", "http://127.0.0.2:1/v1" }) {
        CloudBackend remote(CloudProvider::custom, "m", base, &settings);
        EXPECT_EQ(test::failureText(test::completeNow(remote, "S", conversation)), httpsOnly) << base;
        EXPECT_EQ(test::collect(remote.stream("S", conversation)).failureText(), httpsOnly) << base;
        std::optional<std::vector<std::string>> models;
        CloudBackend::listModels(CloudProvider::custom, base, [&](std::vector<std::string> list) { models = list; });
        ASSERT_TRUE(test::runUntil([&] { return models.has_value(); }));
        EXPECT_TRUE(models->empty());
    }
    // The single request is the one answered with "local" above; the refused addresses added none.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(CloudBackendTest, providerErrorsBecomeFrenchTexts)
{
    storeKey("custom", "sk-errors");
    // The é is the 160th character of the body: 11 for the opening up to the value's quote, then
    // 148 times x, make 159 before it. The JSON holds no error message, so the expected text names
    // only the status and shows nothing of the body.
    std::string cut = R"({"detail":")" + std::string(148, 'x') + "é" + std::string(40, 'y') + R"("})";
    // The status alone decides for 401 and 429. A 400 depends on its message: one about an invalid
    // API key, in whatever mix of capitals, counts as a refused key, and others are quoted. An
    // error wrapped in an array is read too, and a 200 without choices is an unreadable answer.
    struct Case {
        HttpTestServer::Reply reply;
        std::string text;
    } cases[] = {
        { HttpTestServer::Reply::json(401, R"({"error":{"message":"Unauthorized"}})"), keyRefused },
        { HttpTestServer::Reply::json(429, R"({"error":{"message":"You exceeded your current quota"}})"),
            "Limite ou crédit du fournisseur atteint. Réessayez plus tard ou vérifiez votre compte." },
        { HttpTestServer::Reply::json(400, R"({"error":{"message":"API Key Not Valid. Please pass a valid API key."}})"), keyRefused },
        { HttpTestServer::Reply::json(400, R"([{"error":{"code":400,"message":"Invalid argument"}}])"), "Le fournisseur a répondu : Invalid argument" },
        { HttpTestServer::Reply::json(400, R"({"error":{"message":"The model does not exist"}})"), "Le fournisseur a répondu : The model does not exist" },
        { HttpTestServer::Reply::json(503, cut), "Le fournisseur a répondu : HTTP 503" },
        { HttpTestServer::Reply::json(200, R"({"choices":[]})"), "Réponse illisible du modèle local." },
    };
    for (const auto& c : cases) {
        // Setting the same path again replaces the reply, so each case meets only its own.
        server.route("/custom/v1/chat/completions", c.reply);
        EXPECT_EQ(test::failureText(test::completeNow(custom(), "S", conversation)), c.text);
    }
}

TEST_F(CloudBackendTest, aMissingModelIsReplacedStoredAndAnswers)
{
    storeKey("custom", "sk-models");
    // Set before the counter is connected, so that only the change made by the backend is counted.
    settings.cloudModel.set("");
    int changes = 0;
    settings.cloudModel.changed().connect([&] { ++changes; });
    // Answers by the model named in the request, so the same path refuses the first attempt and
    // accepts the second.
    server.route("/custom/v1/chat/completions", [](const HttpTestServer::Request& request) {
        if (request.json()["model"] == "gpt-5-mini")
            return HttpTestServer::Reply::json(200, chatAnswer("Réponse du remplaçant"));
        return HttpTestServer::Reply::json(404, R"({"error":{"message":"model not found"}})");
    });
    // The replacement is not simply the first entry: gpt-5-mini is taken although o3-preview and
    // o3 come before it. The entry whose id is a number must not spoil the rest of the list.
    server.route("/custom/v1/models", HttpTestServer::Reply::json(200, R"({"object":"list","data":[{"id":"o3-preview"},{"id":"o3"},{"id":"gpt-5-mini"},{"id":7}]})"));
    auto answer = test::completeNow(custom(""), "S", conversation);
    ASSERT_TRUE(answer) << test::failureText(answer);
    EXPECT_EQ(answer.value(), "Réponse du remplaçant");
    EXPECT_EQ(settings.cloudModel.get(), "gpt-5-mini");
    EXPECT_EQ(changes, 1);
    // The whole course is two chats and one list: the empty model gets a 404, the list is fetched,
    // and the question is sent again with the chosen model. The list request carries the key as
    // well.
    auto chats = server.requestsTo("/custom/v1/chat/completions");
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[0].json()["model"], "");
    EXPECT_EQ(chats[1].json()["model"], "gpt-5-mini");
    auto lists = server.requestsTo("/custom/v1/models");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].method, "GET");
    EXPECT_EQ(lists[0].header("Authorization"), "Bearer sk-models");
}

// The search for a replacement happens once. "gone" gets a 404, "other" is picked from the list
// and gets a 404 too, and there it ends with two chat requests instead of going round again.
TEST_F(CloudBackendTest, aReplacementThatIsMissingTooEndsWithoutAText)
{
    storeKey("custom", "sk-models");
    server.route("/custom/v1/chat/completions", HttpTestServer::Reply::json(404, "{}"));
    server.route("/custom/v1/models", HttpTestServer::Reply::json(200, R"({"data":[{"id":"other"}]})"));
    auto answer = test::completeNow(custom("gone"), "S", conversation);
    ASSERT_FALSE(answer);
    // The failure keeps its own type rather than a text, so a caller can tell a missing model from
    // other errors.
    EXPECT_TRUE(std::holds_alternative<CloudModelMissing>(answer.failure()));
    // The replacement stays stored even though the request made with it failed.
    EXPECT_EQ(settings.cloudModel.get(), "other");
    EXPECT_EQ(server.requestsTo("/custom/v1/chat/completions").size(), 2u);
}

TEST_F(CloudBackendTest, aListThatHoldsTheModelGivesTheNotFoundText)
{
    storeKey("custom", "sk-models");
    server.route("/custom/v1/chat/completions", HttpTestServer::Reply::json(404, "{}"));
    // Three lists that offer no reason to switch: one that already holds the model, an empty one
    // and one that cannot be read. In each case the model is kept and the user is asked to choose.
    for (const char* models : { R"({"data":[{"id":"gpt-x"},{"id":"gpt-5"}]})", R"({"data":[]})", "pas du json" }) {
        server.route("/custom/v1/models", HttpTestServer::Reply::json(200, models));
        EXPECT_EQ(test::failureText(test::completeNow(custom("gpt-x"), "S", conversation)),
            "Modèle « gpt-x » introuvable chez Autre (compatible OpenAI). Choisissez-en un avec « Choisir » dans Réglages › Narvés.");
    }
    // The body does name another model, but a list that comes with an error status is not used.
    server.route("/custom/v1/models", HttpTestServer::Reply::json(500, R"({"data":[{"id":"y"}]})"));
    EXPECT_EQ(test::failureText(test::completeNow(custom("gpt-x"), "S", conversation)),
        "Modèle « gpt-x » introuvable chez Autre (compatible OpenAI). Choisissez-en un avec « Choisir » dans Réglages › Narvés.");
    // Three requests from the loop and one after it: one per question, none repeated.
    EXPECT_EQ(server.requestsTo("/custom/v1/chat/completions").size(), 4u) << "no second request";
    EXPECT_EQ(settings.cloudModel.get(), "");
}

TEST_F(CloudBackendTest, fixedProvidersUseTheirOwnHeadersAndPaths)
{
    storeKey("openai", "sk-openai");
    storeKey("openrouter", "sk-or");
    server.route("/openai/v1/chat/completions", HttpTestServer::Reply::json(200, chatAnswer("openai")));
    server.route("/openrouter/api/v1/chat/completions", HttpTestServer::Reply::json(200, chatAnswer("openrouter")));
    // A fixed provider has its own address, so the base passed here has no effect; the request
    // arrives under /openai.
    EXPECT_EQ(test::completeNow(CloudBackend(CloudProvider::openai, "gpt-5", "ignored", &settings), "S", conversation).value(), "openai");
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer sk-openai");
    EXPECT_FALSE(server.requests().back().hasHeader("X-Title"));
    EXPECT_EQ(test::completeNow(CloudBackend(CloudProvider::openrouter, "openrouter/auto", "", &settings), "S", conversation).value(), "openrouter");
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer sk-or");
    // This header goes to openrouter; the openai and custom requests are checked to be without it.
    EXPECT_EQ(server.requests().back().header("X-Title"), "Vantrel");
    // Each provider has its own key: mistral has none here.
    EXPECT_EQ(test::failureText(test::completeNow(CloudBackend(CloudProvider::mistral, "m", "", &settings), "S", conversation)), keyMissing);
}

TEST_F(CloudBackendTest, anthropicSpeaksItsMessagesInterface)
{
    storeKey("anthropic", "sk-ant");
    server.route("/anthropic/v1/messages", HttpTestServer::Reply::json(200, R"({"content":[{"type":"text","text":"Bon"},{"type":"tool_use","id":"x"},{"type":"text","text":"jour"}]})"));
    CloudBackend anthropic(CloudProvider::anthropic, "claude-sonnet-5-5", "", &settings);
    // The conversation starts with the assistant and has two user turns in a row. The expected
    // body starts with a user turn "…" put in front and joins Q1 and Q2 with a blank line, so that
    // the roles alternate. The prompt travels in the field "system", not as a message.
    auto answer = test::completeNow(anthropic, "Système", { { "assistant", "Bienvenue" }, { "user", "Q1" }, { "user", "Q2" } });
    ASSERT_TRUE(answer) << test::failureText(answer);
    EXPECT_EQ(answer.value(), "Bonjour");
    auto request = server.requests().back();
    EXPECT_EQ(request.header("x-api-key"), "sk-ant");
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_EQ(request.json(), json::parse(R"({"model":"claude-sonnet-5-5","max_tokens":4096,"system":"Système",
        "messages":[{"role":"user","content":"…"},{"role":"assistant","content":"Bienvenue"},{"role":"user","content":"Q1\n\nQ2"}]})"));

    // Blocks that are not text are skipped, as in the answer above where "Bon" and "jour" were
    // joined around one. When no text block remains, the answer counts as unreadable.
    server.route("/anthropic/v1/messages", HttpTestServer::Reply::json(200, R"({"content":[{"type":"tool_use"}]})"));
    EXPECT_EQ(test::failureText(test::completeNow(anthropic, "S", conversation)), "Réponse illisible du modèle local.");

    server.route("/anthropic/v1/messages", HttpTestServer::Reply::stream({
                                               "event: message_start\n" + sse({ { "type", "message_start" }, { "message", { { "content", json::array() } } } }),
                                               "event: content_block_start\n" + sse({ { "type", "content_block_start" }, { "index", 0 } }),
                                               "event: ping\n" + sse({ { "type", "ping" } }),
                                               "event: content_block_delta\n" + sse({ { "type", "content_block_delta" }, { "delta", { { "type", "text_delta" }, { "text", "Bon" } } } }),
                                               "event: content_block_delta\n" + sse({ { "type", "content_block_delta" }, { "delta", { { "type", "text_delta" }, { "text", "jour" } } } }),
                                               "event: content_block_stop\n" + sse({ { "type", "content_block_stop" } }),
                                               "event: message_delta\n" + sse({ { "type", "message_delta" }, { "delta", { { "stop_reason", "end_turn" } } } }),
                                               "event: message_stop\n" + sse({ { "type", "message_stop" } }),
                                           },
                                               "text/event-stream"));
    // Each element is the whole text so far, not the new piece: "Bon", then "Bonjour". The events
    // without text add no element.
    auto streamed = test::collect(replyStream(anthropic, "Système", conversation));
    EXPECT_FALSE(streamed.failure) << streamed.failureText();
    EXPECT_EQ(streamed.elements, (std::vector<std::string> { "Bon", "Bonjour" }));
    auto body = server.requests().back().json();
    EXPECT_EQ(body["stream"], true);
    // Looks at the raw bytes, because the order of the fields is lost once the body is parsed.
    // Position 0 means that the body starts exactly like this.
    EXPECT_EQ(server.requests().back().body.find(R"({"model":"claude-sonnet-5-5","max_tokens":4096,"system":"Système","stream":true,"messages":)"), 0u);

    server.route("/anthropic/v1/messages", HttpTestServer::Reply::stream({
                                               "event: content_block_delta\n" + sse({ { "type", "content_block_delta" }, { "delta", { { "type", "text_delta" }, { "text", "Bon" } } } }),
                                               "event: error\n" + sse({ { "type", "error" }, { "error", { { "type", "overloaded_error" }, { "message", "Overloaded" } } } }),
                                           },
                                               "text/event-stream"));
    // The error comes after a first piece. That piece is still delivered, and the stream then ends
    // with the provider's message.
    auto failed = test::collect(replyStream(anthropic, "S", conversation));
    EXPECT_EQ(failed.elements, (std::vector<std::string> { "Bon" }));
    EXPECT_EQ(failed.failureText(), "Le fournisseur a répondu : Overloaded");
}

TEST_F(CloudBackendTest, modelListsOfEachKind)
{
    storeKey("gemini", "g-key");
    storeKey("anthropic", "a-key");
    // The prefix "models/" is removed from the names. Entries without generateContent are left
    // out, here the embedding model, and so is the tts one although it does support
    // generateContent.
    server.route("/gemini/v1beta/models", HttpTestServer::Reply::json(200, R"({"models":[
        {"name":"models/gemini-3.8-flash","supportedGenerationMethods":["generateContent"]},
        {"name":"models/gemini-2.5-flash-preview-tts","supportedGenerationMethods":["generateContent"]},
        {"name":"models/text-embedding-004","supportedGenerationMethods":["embedContent"]},
        {"name":"models/gemini-2.5-pro","supportedGenerationMethods":["generateContent","countTokens"]}]})"));
    server.route("/anthropic/v1/models", HttpTestServer::Reply::json(200, R"({"data":[{"id":"claude-haiku-5-5"},{"id":"claude-sonnet-5-5"}]})"));
    // The waiting is checked with EXPECT because a lambda that returns a value cannot use ASSERT;
    // if no list comes in time, the result is an empty one.
    auto list = [](CloudProvider provider) {
        std::optional<std::vector<std::string>> models;
        CloudBackend::listModels(provider, "", [&](std::vector<std::string> found) { models = found; });
        EXPECT_TRUE(test::runUntil([&] { return models.has_value(); }));
        return models.value_or(std::vector<std::string> {});
    };
    EXPECT_EQ(list(CloudProvider::gemini), (std::vector<std::string> { "gemini-3.8-flash", "gemini-2.5-pro" }));
    auto gemini = server.requests().back();
    EXPECT_EQ(gemini.query, "pageSize=200");
    // The key goes in a header and not in the query, which holds nothing but the page size.
    EXPECT_EQ(gemini.header("x-goog-api-key"), "g-key");
    EXPECT_FALSE(gemini.hasHeader("Authorization"));
    EXPECT_EQ(list(CloudProvider::anthropic), (std::vector<std::string> { "claude-haiku-5-5", "claude-sonnet-5-5" }));
    auto anthropic = server.requests().back();
    EXPECT_EQ(anthropic.query, "limit=100");
    EXPECT_EQ(anthropic.header("x-api-key"), "a-key");
    EXPECT_EQ(anthropic.header("anthropic-version"), "2023-06-01");
}

TEST_F(CloudBackendTest, streamsEndWithTheProvidersMeaning)
{
    storeKey("custom", "sk-stream");
    server.route("/custom/v1/chat/completions", HttpTestServer::Reply::json(401, R"({"error":{"message":"no"}})"));
    EXPECT_EQ(test::collect(replyStream(custom(), "S", conversation)).failureText(), keyRefused);

    // The first event only names the role and the last one is the end mark, so four events make
    // two elements.
    server.route("/custom/v1/chat/completions", HttpTestServer::Reply::stream({
                                                    sse({ { "choices", json::array({ { { "delta", { { "role", "assistant" } } } } }) } }),
                                                    sse({ { "choices", json::array({ { { "delta", { { "content", "Bon" } } } } }) } }),
                                                    sse({ { "choices", json::array({ { { "delta", { { "content", "jour" } } } } }) } }),
                                                    "data: [DONE]\n\n",
                                                },
                                                    "text/event-stream"));
    auto streamed = test::collect(replyStream(custom(), "S", conversation));
    EXPECT_EQ(streamed.elements, (std::vector<std::string> { "Bon", "Bonjour" }));
    EXPECT_FALSE(streamed.failure);
    EXPECT_EQ(server.requests().back().json()["stream"], true);
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer sk-stream");
}

// The stream is refused with a 404, so the question is asked again without streaming. That request
// meets the same 404, fetches the list and is repeated with gpt-5, whose answer arrives as one
// element. This makes three chat requests, of which only the first asks for a stream.
TEST_F(CloudBackendTest, aStreamWhoseModelIsMissingFallsBackToAOneShotAnswer)
{
    storeKey("custom", "sk-fallback");
    server.route("/custom/v1/chat/completions", [](const HttpTestServer::Request& request) {
        if (request.json()["model"] == "gpt-5")
            return HttpTestServer::Reply::json(200, chatAnswer("Réponse entière"));
        return HttpTestServer::Reply::json(404, R"({"error":{"message":"The model `old` does not exist"}})");
    });
    server.route("/custom/v1/models", HttpTestServer::Reply::json(200, R"({"data":[{"id":"gpt-5"}]})"));
    auto streamed = test::collect(replyStream(custom("old"), "S", conversation));
    EXPECT_FALSE(streamed.failure) << streamed.failureText();
    EXPECT_EQ(streamed.elements, (std::vector<std::string> { "Réponse entière" }));
    auto chats = server.requestsTo("/custom/v1/chat/completions");
    ASSERT_EQ(chats.size(), 3u);
    EXPECT_EQ(chats[0].json()["stream"], true);
    EXPECT_EQ(chats[0].json()["model"], "old");
    EXPECT_FALSE(chats[1].json().contains("stream"));
    EXPECT_EQ(chats[1].json()["model"], "old");
    EXPECT_EQ(chats[2].json()["model"], "gpt-5");
    EXPECT_EQ(settings.cloudModel.get(), "gpt-5");
}

TEST_F(CloudBackendTest, stoppingACloudStreamClosesItsConnection)
{
    storeKey("custom", "sk-stop");
    // A reply that does not end by itself: the connection can only close from the client's side,
    // which is what the test has to see.
    auto endless = HttpTestServer::Reply::stream({ sse({ { "choices", json::array({ { { "delta", { { "content", "Il" } } } } }) } }) }, "text/event-stream");
    endless.endless = true;
    endless.filler = sse({ { "choices", json::array({ { { "delta", { { "content", " encore" } } } } }) } });
    endless.chunkDelay = 0.02;
    server.route("/custom/v1/chat/completions", endless);
    auto stream = replyStream(custom(), "S", conversation);
    size_t seen = 0;
    // The end handler must stay silent: giving up the stream is not an end to report, neither as a
    // success nor as a failure.
    stream->consume([&](const std::string&) { ++seen; }, [](std::optional<AIFailure>) { ADD_FAILURE() << "no end after a stop"; });
    // Waiting for three elements makes sure that the reply is under way before it is dropped.
    ASSERT_TRUE(test::runUntil([&] { return seen >= 3; }));
    // Letting go of the stream is the only stop signal; the server then counts a reply that it
    // could not finish.
    stream.reset();
    EXPECT_TRUE(test::runUntil([&] { return server.droppedReplies() == 1; }));
}

}
