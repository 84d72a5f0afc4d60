/*
 * Pins the rules of the cloud backend that need no network: provider names and addresses, where a
 * key may be sent, how error replies become texts, how conversations become request bodies, which
 * model is picked and how keys are trimmed and masked. Most tests are tables of input and expected
 * output run through one function, with the input printed on a mismatch. Whole replies and streams
 * have separate error functions with different results, so their two tables are not
 * interchangeable.
 */
#include "ai/CloudAPIKey.h"
#include "ai/CloudBackend.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

using nlohmann::json;

// A missing model gets a marker of its own because describe() gives it only the general failure
// text, which would not show which case was recognised.
std::string textOf(const AIFailure& failure)
{
    if (std::holds_alternative<CloudModelMissing>(failure))
        return "<modèle manquant>";
    return describe(failure);
}

const std::string keyRefused = "Clé API refusée par le fournisseur. Vérifiez-la dans les réglages.";
const std::string limit = "Limite ou crédit du fournisseur atteint. Réessayez plus tard ou vérifiez votre compte.";

}

TEST(CloudRules, providersByRawValue)
{
    for (auto provider : allCloudProviders)
        EXPECT_EQ(cloudProviderFromRawValue(rawValue(provider)), provider);
    // Matching is exact: neither case nor surrounding spaces are forgiven.
    for (const char* raw : { "Anthropic", "OPENAI", "", "claude", " openai" })
        EXPECT_FALSE(cloudProviderFromRawValue(raw)) << raw;
    EXPECT_EQ(displayName(CloudProvider::openrouter), "OpenRouter (tous les modèles)");
    EXPECT_EQ(displayName(CloudProvider::custom), "Autre (compatible OpenAI)");
    // The second argument is the user's own address, and it counts only for the custom provider.
    EXPECT_EQ(chatBaseAddress(CloudProvider::gemini, "ignored"), "https://generativelanguage.googleapis.com/v1beta/openai");
    EXPECT_EQ(chatBaseAddress(CloudProvider::custom, "http://127.0.0.1:9/v1"), "http://127.0.0.1:9/v1");
}

TEST(CloudRules, theKeyTravelsOverHttpsOrStaysOnThisComputer)
{
    for (const char* address : { "https://api.example.com/v1", "http://127.0.0.1:8080/v1", "http://localhost/x", "http://[::1]:3000" })
        EXPECT_TRUE(isAcceptedProviderAddress(address)) << address;
    // Plain http is refused for other machines, however the scheme is capitalised. The last
    // address only begins like the loopback one, so the host has to be compared whole and not by
    // prefix.
    for (const char* address : { "http://api.example.com/v1", "http://192.168.1.20:8080", "http://127.0.0.2/", "", "api.example.com", "HTTP://example.com", "http://127.0.0.1.example.com/" })
        EXPECT_FALSE(isAcceptedProviderAddress(address)) << address;
}

TEST(CloudRules, oneShotErrorReplies)
{
    // The excerpt is limited to 160 bytes, not characters. Here "é" takes bytes 160 and 161, so
    // the cut would split it; the expected text then drops the excerpt and its separator and keeps
    // only "HTTP 500".
    std::string cut = std::string(159, 'x') + "é" + "suite";
    // 401 and 403 mean a refused key and 404 a missing model, whatever the body says. A key phrase
    // in the message is recognised under other statuses too, even 500. A message that says a model
    // is not supported or no longer available counts as a missing model, while "does not exist"
    // and a bare "Not Found" are quoted. The message may sit in "error", in the first item of an
    // array or at the top level; failing that, the status and the start of the body are shown.
    struct Case {
        int status;
        std::string body;
        std::string text;
    } cases[] = {
        { 401, R"({"error":{"message":"Incorrect API key"}})", keyRefused },
        { 403, "", keyRefused },
        { 400, R"({"error":{"message":"API key not valid. Please pass a valid API key."}})", keyRefused },
        { 400, R"([{"error":{"message":"Api Key Not Valid"}}])", keyRefused },
        { 500, R"({"error":{"message":"API_KEY_INVALID"}})", keyRefused },
        { 404, R"({"error":{"message":"whatever"}})", "<modèle manquant>" },
        { 400, R"({"error":{"message":"The model `gpt-9` does not exist"}})", "Le fournisseur a répondu : The model `gpt-9` does not exist" },
        { 400, R"({"error":{"message":"model gpt-9 is not supported"}})", "<modèle manquant>" },
        { 400, R"({"message":"Model is no longer available"})", "<modèle manquant>" },
        { 400, R"({"error":{"message":"Not Found"}})", "Le fournisseur a répondu : Not Found" },
        { 429, R"({"error":{"message":"quota"}})", limit },
        { 500, R"([{"error":{"message":"Internal error"}}])", "Le fournisseur a répondu : Internal error" },
        { 500, R"({"message":"Plain message"})", "Le fournisseur a répondu : Plain message" },
        { 500, R"({"error":"a text, not an object"})", R"(Le fournisseur a répondu : HTTP 500 · {"error":"a text, not an object"})" },
        { 502, "Bad Gateway", "Le fournisseur a répondu : HTTP 502 · Bad Gateway" },
        { 502, "", "Le fournisseur a répondu : HTTP 502 · " },
        { 500, cut, "Le fournisseur a répondu : HTTP 500" },
        { 500, std::string(200, 'y'), "Le fournisseur a répondu : HTTP 500 · " + std::string(160, 'y') },
    };
    for (const auto& c : cases)
        EXPECT_EQ(textOf(CloudBackend::replyFailure(c.status, c.body)), c.text) << c.status << " " << c.body;
}

TEST(CloudRules, streamErrorRepliesReadTheRawBody)
{
    // This function looks for phrases in the body as it stands, so plain text such as "invalid api
    // key" is recognised without any JSON. A reply that matches no rule gives no failure at all,
    // where the one-shot function would quote the message or the body.
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> text;
    } cases[] = {
        { 400, R"({"error":{"message":"API key not valid"}})", keyRefused },
        { 500, "invalid api key", keyRefused },
        { 400, R"({"error":{"message":"model foo not found"}})", "<modèle manquant>" },
        { 401, "", keyRefused },
        { 403, "", keyRefused },
        { 404, "", "<modèle manquant>" },
        { 429, "", limit },
        { 400, R"({"error":{"message":"bad request"}})", std::nullopt },
        { 500, "boom", std::nullopt },
    };
    for (const auto& c : cases) {
        auto failure = CloudBackend::cloudStreamError(c.status, c.body);
        EXPECT_EQ(failure ? std::optional(textOf(*failure)) : std::nullopt, c.text) << c.status << " " << c.body;
    }
}

TEST(CloudRules, conversationsAreConvertedAndMergedForAnthropic)
{
    std::vector<ChatMessage> messages { { "assistant", "Je suis là" }, { "system", "règle" }, { "user", "Q1" }, { "tool", "obs" }, { "assistant", "R" }, { "assistant", "R2" } };
    // The first step only renames roles: system and tool turns become user turns, and six messages
    // remain six.
    auto converted = CloudBackend::convertedMessages(messages);
    EXPECT_EQ(converted, (std::vector<ChatMessage> { { "assistant", "Je suis là" }, { "user", "règle" }, { "user", "Q1" }, { "user", "obs" }, { "assistant", "R" }, { "assistant", "R2" } }));
    // The second step joins neighbours of the same role with a blank line, so the three user turns
    // become one. A conversation that opens with the assistant gets a "…" user turn in front,
    // because the first message has to be the user's.
    EXPECT_EQ(CloudBackend::anthropicMessages(converted),
        (std::vector<ChatMessage> { { "user", "…" }, { "assistant", "Je suis là" }, { "user", "règle\n\nQ1\n\nobs" }, { "assistant", "R\n\nR2" } }));
    // An empty conversation stays empty and gets no "…" turn.
    EXPECT_TRUE(CloudBackend::anthropicMessages({}).empty());
    // An empty message is still joined, which leaves the separator at the end: "a" and "" give
    // "a\n\n".
    EXPECT_EQ(CloudBackend::anthropicMessages({ { "user", "a" }, { "user", "" } }), (std::vector<ChatMessage> { { "user", "a\n\n" } }));
}

TEST(CloudRules, requestBodies)
{
    // A system message inside the conversation shows the difference between the formats. Anthropic
    // takes the main instructions in a field of its own and gets "s2" merged into the user turn;
    // the others get the instructions as a first system message and "s2" as a separate user turn.
    std::vector<ChatMessage> messages { { "system", "s2" }, { "user", "Q" } };
    // Comparing the dumped text also fixes the order of the keys, and shows that "stream" is
    // absent, not false, for a whole reply.
    EXPECT_EQ(CloudBackend::requestBody(CloudProvider::anthropic, "claude-x", "Système", messages, CloudBackend::Delivery::whole).dump(),
        R"({"model":"claude-x","max_tokens":4096,"system":"Système","messages":[{"role":"user","content":"s2\n\nQ"}]})");
    EXPECT_EQ(CloudBackend::requestBody(CloudProvider::anthropic, "claude-x", "Système", messages, CloudBackend::Delivery::streamed).dump(),
        R"({"model":"claude-x","max_tokens":4096,"system":"Système","stream":true,"messages":[{"role":"user","content":"s2\n\nQ"}]})");
    EXPECT_EQ(CloudBackend::requestBody(CloudProvider::mistral, "m", "Système", messages, CloudBackend::Delivery::streamed).dump(),
        R"({"model":"m","stream":true,"messages":[{"role":"system","content":"Système"},{"role":"user","content":"s2"},{"role":"user","content":"Q"}]})");
    // An empty model name is passed on unchanged, and without any conversation the system message
    // is still sent.
    EXPECT_EQ(CloudBackend::requestBody(CloudProvider::openai, "", "S", {}, CloudBackend::Delivery::whole).dump(), R"({"model":"","messages":[{"role":"system","content":"S"}]})");
}

TEST(CloudRules, geminiChatModels)
{
    // An accepted model has a name starting with "gemini", with or without "models/", which is
    // removed from the id, and lists generateContent among its methods. Speech, image, live and
    // embedding variants are left out by name even when they list it. One method that is not text,
    // like the 3 below, disqualifies the whole entry.
    struct Case {
        const char* object;
        std::optional<std::string> id;
    } cases[] = {
        { R"({"name":"models/gemini-3.8-flash","supportedGenerationMethods":["generateContent","countTokens"]})", "gemini-3.8-flash" },
        { R"({"name":"gemini-2.5-pro","supportedGenerationMethods":["generateContent"]})", "gemini-2.5-pro" },
        { R"({"name":"models/gemini-2.5-flash-preview-tts","supportedGenerationMethods":["generateContent"]})", std::nullopt },
        { R"({"name":"models/gemini-2.0-flash-image","supportedGenerationMethods":["generateContent"]})", std::nullopt },
        { R"({"name":"models/gemini-live-2.5","supportedGenerationMethods":["generateContent"]})", std::nullopt },
        { R"({"name":"models/gemini-embedding-001","supportedGenerationMethods":["generateContent"]})", std::nullopt },
        { R"({"name":"models/text-embedding-004","supportedGenerationMethods":["embedContent"]})", std::nullopt },
        { R"({"name":"models/gemma-3-27b-it","supportedGenerationMethods":["generateContent"]})", std::nullopt },
        { R"({"name":"models/gemini-3.8-flash","supportedGenerationMethods":["countTokens"]})", std::nullopt },
        { R"({"name":"models/gemini-3.8-flash"})", std::nullopt },
        { R"({"name":"models/gemini-3.8-flash","supportedGenerationMethods":["generateContent",3]})", std::nullopt },
        { R"({"name":7,"supportedGenerationMethods":["generateContent"]})", std::nullopt },
        { R"({})", std::nullopt },
        { R"("gemini-3.8-flash")", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(geminiChatModelID(json::parse(c.object)), c.id) << c.object;
}

TEST(CloudRules, preferredModels)
{
    using List = std::vector<std::string>;
    // The list order decides only when the names give no better hint: "gpt-5" wins from last
    // place, and "alpha-flash" beats "alpha-pro" listed before it, while "x-large" and "y-base"
    // leave the first. Lite, preview and exp variants lose to a plain flash model, yet "a-lite" is
    // still chosen over "b-preview". An empty list gives no choice.
    struct Case {
        List models;
        CloudProvider provider;
        std::optional<std::string> choice;
    } cases[] = {
        { { "o3", "gpt-4.1", "gpt-5" }, CloudProvider::openai, "gpt-5" },
        { { "gpt-4.1", "gpt-5-mini" }, CloudProvider::openai, "gpt-5-mini" },
        { { "claude-haiku-5-5", "claude-sonnet-5-5" }, CloudProvider::anthropic, "claude-sonnet-5-5" },
        { { "codestral-latest", "open-mistral-nemo", "pixtral-large" }, CloudProvider::mistral, "codestral-latest" },
        { { "gemini-9-pro-exp", "gemini-9-flash-lite", "gemini-3.8-flash" }, CloudProvider::gemini, "gemini-3.8-flash" },
        { { "alpha-pro-exp", "alpha-flash-lite", "alpha-pro", "alpha-flash" }, CloudProvider::custom, "alpha-flash" },
        { { "expert-1", "m-mini" }, CloudProvider::custom, "m-mini" },
        { { "a-lite", "b-preview" }, CloudProvider::custom, "a-lite" },
        { { "x-large", "y-base" }, CloudProvider::custom, "x-large" },
        { { "gpt-5" }, CloudProvider::custom, "gpt-5" },
        { { "openrouter/auto", "x" }, CloudProvider::openrouter, "openrouter/auto" },
        { {}, CloudProvider::openai, std::nullopt },
        { {}, CloudProvider::custom, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudBackend::preferredModel(c.models, c.provider), c.choice) << rawValue(c.provider);
}

TEST(CloudRules, keysAreTrimmedAndNeverShown)
{
    EXPECT_EQ(usableAPIKey("sk-abc\n"), "sk-abc");
    EXPECT_EQ(usableAPIKey("  sk-abc \r\n"), "sk-abc");
    EXPECT_EQ(usableAPIKey(""), std::nullopt);
    EXPECT_EQ(usableAPIKey(" \n"), std::nullopt);
    // Blanks and line ends are trimmed only at the two ends. A control character inside makes the
    // key unusable, because a line break cannot be part of an HTTP header value.
    EXPECT_EQ(usableAPIKey("sk-a\nb"), std::nullopt);
    // The explicit length of 4 keeps the null byte and the "x" after it; built from the bare
    // literal, the view would stop at "sk".
    EXPECT_EQ(usableAPIKey(std::string_view("sk\0x", 4)), std::nullopt);
    // Each occurrence is replaced and the punctuation around it stays. An empty key, as on the
    // next line, leaves the text unchanged.
    EXPECT_EQ(maskingKey("Incorrect API key provided: sk-abc. And sk-abc again", "sk-abc"), "Incorrect API key provided: ••••. And •••• again");
    EXPECT_EQ(maskingKey("rien", ""), "rien");
}

}
