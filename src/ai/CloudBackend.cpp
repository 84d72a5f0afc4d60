/*
 * Turns a conversation into an HTTP exchange with a cloud provider, and the reply or its failure
 * into a result for the caller. Both complete() and stream() load the key first and build the
 * request with chatRequest(); then whole replies go through answerOf() and streamed lines through
 * providerLine(). CloudModelMissing ties the two together: complete() meets it by looking for a
 * replacement model and sending again, and streamWithFallback() meets it by calling complete().
 * The key travels by value into the callbacks, which mask it in failure texts.
 */
#include "ai/CloudBackend.h"

#include "ai/CloudAPIKey.h"
#include "ai/OpenAICompatibleBackend.h"
#include "ai/StreamLines.h"
#include "platform/Http.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "storage/SettingsStore.h"

#include <glib.h>

namespace vantrel {

namespace {

constexpr double cloudChatTimeout = 120;

// g_utf8_strdown needs valid UTF-8, and a provider's body may hold other bytes. Such a text is
// lowered in its ASCII letters only, which is enough for the English phrases searched below.
std::string lowered(const std::string& text)
{
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        std::string result = text;
        for (auto& c : result)
            c = static_cast<char>(g_ascii_tolower(c));
        return result;
    }
    char* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string result(down);
    g_free(down);
    return result;
}

bool containsAny(const std::string& text, std::initializer_list<const char*> phrases)
{
    for (const char* phrase : phrases) {
        if (text.find(phrase) != std::string::npos)
            return true;
    }
    return false;
}

// The phrases are in lower case and compared byte by byte, so the text must have gone through
// lowered() first.
bool namesAKeyRefusal(const std::string& lowered)
{
    return containsAny(lowered, { "api key not valid", "api_key_invalid", "invalid api key" });
}

// Both parts are required: "model x is not supported" counts, "endpoint not found" does not. The
// two may stand anywhere in the text, in either order.
bool namesAMissingModel(const std::string& lowered)
{
    return lowered.find("model") != std::string::npos && containsAny(lowered, { "not found", "not supported", "no longer available" });
}

// Gives none for a value that is not an object, a missing key or a value of another type, so
// callers can probe any reply without catching exceptions.
std::optional<std::string> stringAt(const nlohmann::json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

// "error" > "message" of an object.
std::optional<std::string> errorMessageOf(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    auto error = object.find("error");
    if (error == object.end() || !error->is_object())
        return std::nullopt;
    return stringAt(*error, "message");
}

// Delivers the failure from the main queue and checks the cancellation only when the task runs, so
// a request cancelled in between stays silent.
void postFailure(const Cancellation& cancellation, CompletionHandler done, AIFailure failure)
{
    MainQueue::post([cancellation, done = std::move(done), failure = std::move(failure)] {
        if (!cancellation.isCancelled())
            done(failure);
    });
}

// The failure with the key masked out of any text it carries.
AIFailure masked(AIFailure failure, const std::string& key)
{
    // Only these two kinds have their message masked; another, such as CloudModelMissing, goes
    // back unchanged.
    if (auto* error = std::get_if<AIError>(&failure))
        error->message = maskingKey(std::move(error->message), key);
    else if (auto* platform = std::get_if<Error>(&failure))
        platform->message = maskingKey(std::move(platform->message), key);
    return failure;
}

// The request of one chat exchange, or the failure that keeps it from going.
struct ChatRequest {
    // Exactly one of the two is set. Callers test `request` and, when it is empty, read `failure`
    // without a further check.
    std::optional<HttpRequest> request;
    std::optional<AIFailure> failure;
};

ChatRequest chatRequest(CloudProvider provider, const std::string& baseURL, const std::string& model, const std::string& system, const std::vector<ChatMessage>& messages, const std::string& key, CloudBackend::Delivery delivery)
{
    // The address is checked before the key is put in any header, so a refused address yields no
    // request at all.
    std::string base = chatBaseAddress(provider, baseURL);
    if (!isAcceptedProviderAddress(base))
        return { std::nullopt, AIError::unavailable(CloudBackend::addressRefusedText()) };
    bool anthropic = provider == CloudProvider::anthropic;
    HttpRequest request;
    request.method = "POST";
    // Falls back to the base address itself when the path cannot be appended.
    request.url = Http::appendingPathComponent(base, anthropic ? "messages" : "chat/completions").value_or(base);
    request.timeoutSeconds = cloudChatTimeout;
    request.headers = { { "Content-Type", "application/json" } };
    if (anthropic) {
        request.headers.emplace_back("x-api-key", key);
        request.headers.emplace_back("anthropic-version", "2023-06-01");
        // Must name the header that carries the key, here and in the other branch; a renamed
        // header has to change in both places.
        request.secretHeaders = { "x-api-key" };
    } else {
        request.headers.emplace_back("Authorization", "Bearer " + key);
        request.secretHeaders = { "Authorization" };
        if (provider == CloudProvider::openrouter)
            request.headers.emplace_back("X-Title", "Vantrel");
    }
    // dump() throws when a text in the body is not valid UTF-8.
    try {
        request.body = CloudBackend::requestBody(provider, model, system, messages, delivery).dump();
    } catch (const nlohmann::json::exception&) {
        // A one-shot request fails; a streamed one goes without a body.
        if (delivery == CloudBackend::Delivery::whole)
            return { std::nullopt, jsonWriteError() };
    }
    return { std::move(request), std::nullopt };
}

AIResult<std::string> answerOf(CloudProvider provider, int status, const std::string& body)
{
    if (status != 200)
        return CloudBackend::replyFailure(status, body);
    // With exceptions turned off, a broken body gives a discarded value. It is not an object, so
    // for Anthropic the text stays empty and the reply ends as badResponse().
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (provider == CloudProvider::anthropic) {
        std::string text;
        if (json.is_object()) {
            auto content = json.find("content");
            if (content != json.end() && content->is_array()) {
                // Joins the text blocks without a separator and skips blocks that have no "text":
                // "Bon", a block of another kind, then "jour" give "Bonjour".
                for (const auto& block : *content) {
                    if (auto piece = stringAt(block, "text"))
                        text += *piece;
                }
            }
        }
        if (text.empty())
            return AIError::badResponse();
        return text;
    }
    if (auto content = OpenAICompatibleBackend::choiceContent(json))
        return *content;
    return AIError::badResponse();
}

// Ends a cloud stream with a failure the provider reports mid-way.
LineReading providerLine(const std::string& line, CloudProvider provider, const std::string& key)
{
    LineReading reading;
    // The error is looked for before the line is read as a piece of the answer. Its text is masked
    // here because streamed failures do not pass through masked().
    if (auto error = sseErrorMessage(line)) {
        reading.failure = AIError::unavailable(maskingKey(formatL("Le fournisseur a répondu : %@", { *error }), key));
        return reading;
    }
    reading.piece = provider == CloudProvider::anthropic ? parseAnthropicDelta(line) : parseSSEChatDelta(line);
    return reading;
}

}

std::string CloudBackend::keyMissingText()
{
    return L("Ajoutez votre clé API dans Réglages › Narvés › Moteur.");
}

std::string CloudBackend::addressRefusedText()
{
    return L("L'adresse du fournisseur doit commencer par https://");
}

std::string CloudBackend::keyRefusedText()
{
    return L("Clé API refusée par le fournisseur. Vérifiez-la dans les réglages.");
}

std::string CloudBackend::limitReachedText()
{
    return L("Limite ou crédit du fournisseur atteint. Réessayez plus tard ou vérifiez votre compte.");
}

std::string CloudBackend::modelNotFoundText(const std::string& model, CloudProvider provider)
{
    return formatL("Modèle « %@ » introuvable chez %@. Choisissez-en un avec « Choisir » dans Réglages › Narvés.", { model, displayName(provider) });
}

// A "system" message inside the conversation becomes a "user" turn in its place; the separate
// system text is added by requestBody().
std::vector<ChatMessage> CloudBackend::convertedMessages(const std::vector<ChatMessage>& messages)
{
    std::vector<ChatMessage> converted;
    converted.reserve(messages.size());
    for (const auto& message : messages)
        converted.push_back({ message.role == "assistant" ? "assistant" : "user", message.content });
    return converted;
}

// Expects the roles already reduced by convertedMessages(). For example user "A", user "B",
// assistant "C" become user "A", blank line, "B", then assistant "C". A list that opens with the
// assistant gets a user message "…" in front, and an empty list stays empty.
std::vector<ChatMessage> CloudBackend::anthropicMessages(const std::vector<ChatMessage>& converted)
{
    std::vector<ChatMessage> merged;
    for (const auto& message : converted) {
        if (!merged.empty() && merged.back().role == message.role) {
            merged.back().content += "\n\n" + message.content;
            continue;
        }
        merged.push_back(message);
    }
    if (!merged.empty() && merged.front().role == "assistant")
        merged.insert(merged.begin(), ChatMessage { "user", "…" });
    return merged;
}

nlohmann::ordered_json CloudBackend::requestBody(CloudProvider provider, const std::string& model, const std::string& system, const std::vector<ChatMessage>& messages, Delivery delivery)
{
    auto converted = convertedMessages(messages);
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["model"] = model;
    // Anthropic takes the system text as a field of its own and requires "max_tokens"; the other
    // providers get the system text as the first message of the list.
    if (provider == CloudProvider::anthropic) {
        body["max_tokens"] = 4096;
        body["system"] = system;
        // A whole reply leaves "stream" out instead of sending false.
        if (delivery == Delivery::streamed)
            body["stream"] = true;
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& message : anthropicMessages(converted))
            list.push_back(message.toJSON());
        body["messages"] = std::move(list);
        return body;
    }
    if (delivery == Delivery::streamed)
        body["stream"] = true;
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    list.push_back(ChatMessage { "system", system }.toJSON());
    for (const auto& message : converted)
        list.push_back(message.toJSON());
    body["messages"] = std::move(list);
    return body;
}

// Looks for the provider's message in "error" > "message", then in the same place of an array's
// first element, then in a top-level "message". The body need not be JSON: a discarded value
// matches none of these and the status with the start of the body is used.
AIFailure CloudBackend::replyFailure(int status, const std::string& body)
{
    auto json = nlohmann::json::parse(body, nullptr, false);
    std::optional<std::string> message = errorMessageOf(json);
    if (!message && json.is_array() && !json.empty())
        message = errorMessageOf(json[0]);
    if (!message)
        message = stringAt(json, "message");
    if (!message) {
        message = "HTTP " + std::to_string(status);
        std::string prefix = body.substr(0, 160);
        // Nothing is added when the cut falls inside a character.
        if (g_utf8_validate(prefix.data(), static_cast<gssize>(prefix.size()), nullptr))
            *message += " · " + prefix;
    }
    // The order decides the result. A 400 saying "API key not valid" is a key refusal, and a 400
    // saying "Model x is not supported" becomes CloudModelMissing, which makes complete() try a
    // replacement. A 404 counts as a missing model whatever its text.
    std::string lower = lowered(*message);
    if (status == 401 || status == 403 || namesAKeyRefusal(lower))
        return AIError::unavailable(keyRefusedText());
    if (status == 404 || (status == 400 && namesAMissingModel(lower)))
        return CloudModelMissing {};
    if (status == 429)
        return AIError::unavailable(limitReachedText());
    return AIError::unavailable(formatL("Le fournisseur a répondu : %@", { *message }));
}

// Searches the whole lowered body, not an extracted message. The phrases come before the plain
// status codes, so a 404 whose body says "invalid api key" is a key refusal, not a missing model.
// A 500 without such a phrase gives none, and stream() then uses the generic text.
std::optional<AIFailure> CloudBackend::cloudStreamError(int status, const std::string& body)
{
    std::string lower = lowered(body);
    if (namesAKeyRefusal(lower))
        return AIError::unavailable(keyRefusedText());
    if (status == 400 && namesAMissingModel(lower))
        return CloudModelMissing {};
    if (status == 401 || status == 403)
        return AIError::unavailable(keyRefusedText());
    if (status == 404)
        return CloudModelMissing {};
    if (status == 429)
        return AIError::unavailable(limitReachedText());
    return std::nullopt;
}

// Everything is captured by copy, because the callbacks may run after the caller's references are
// gone. The same cancellation goes to the key lookup and to the HTTP request, so one handle stops
// whichever is under way.
void CloudBackend::send(CloudProvider provider, const std::string& baseURL, const std::string& model, const std::string& system, const std::vector<ChatMessage>& messages, CompletionHandler done, Cancellation cancellation)
{
    loadCloudAPIKey(provider, [=](std::optional<std::string> key) {
        if (!key) {
            postFailure(cancellation, done, AIError::unavailable(keyMissingText()));
            return;
        }
        auto prepared = chatRequest(provider, baseURL, model, system, messages, *key, Delivery::whole);
        if (!prepared.request) {
            postFailure(cancellation, done, std::move(*prepared.failure));
            return;
        }
        // The key is copied into the reply callback for masking alone; both the transport's errors
        // and the provider's own pass through masked().
        Http::send(std::move(*prepared.request), [done, provider, key = *key](Expected<HttpResponse> reply) {
            if (!reply) {
                done(masked(reply.error(), key));
                return;
            }
            auto answer = answerOf(provider, reply->status, reply->body);
            if (!answer) {
                done(masked(answer.failure(), key));
                return;
            }
            done(std::move(answer));
        }, cancellation);
    }, cancellation);
}

Cancellation CloudBackend::complete(const std::string& system, const std::vector<ChatMessage>& messages, CompletionHandler done) const
{
    Cancellation cancellation;
    // Local copies keep the callbacks from capturing `this`, so the backend may be destroyed while
    // a request runs. The settings store is held by pointer only and must still exist when a
    // replacement is stored.
    SettingsStore* store = settings;
    auto provider = this->provider;
    auto baseURL = this->baseURL;
    auto model = this->model;
    send(provider, baseURL, model, system, messages, [=](AIResult<std::string> answer) {
        // Answers and failures of any other kind go straight to the caller; only a missing model
        // leads to a second request.
        if (answer || !std::holds_alternative<CloudModelMissing>(answer.failure())) {
            done(std::move(answer));
            return;
        }
        SettingsStore& target = store ? *store : SettingsStore::shared();
        replacementModel(provider, baseURL, model, target, [=](std::optional<std::string> replacement) {
            if (!replacement) {
                done(AIError::unavailable(modelNotFoundText(model, provider)));
                return;
            }
            // The caller's `done` is passed on directly, not this wrapper, so there is no third
            // attempt: if the replacement is missing too, the caller receives CloudModelMissing.
            send(provider, baseURL, *replacement, system, messages, done, cancellation);
        }, cancellation);
    }, cancellation);
    return cancellation;
}

std::unique_ptr<ReplyStream> CloudBackend::stream(const std::string& system, const std::vector<ChatMessage>& messages) const
{
    auto provider = this->provider;
    auto baseURL = this->baseURL;
    auto model = this->model;
    return ReplyStream::make([&](ReplyStreamContinuation continuation) {
        // The key lookup's callback copies what it needs, while the enclosing function only
        // borrows the arguments and must therefore run before stream() returns. The lookup follows
        // the stream's own cancellation.
        loadCloudAPIKey(provider, [=](std::optional<std::string> key) {
            if (!key) {
                continuation.finish(AIError::unavailable(keyMissingText()));
                return;
            }
            auto prepared = chatRequest(provider, baseURL, model, system, messages, *key, Delivery::streamed);
            if (!prepared.request) {
                continuation.finish(std::move(*prepared.failure));
                return;
            }
            LineStreamJob job;
            job.request = std::move(*prepared.request);
            job.lineParser = [provider, key = *key](const std::string& line) { return providerLine(line, provider, key); };
            // Maps a refused stream in two steps: cloudStreamError() first, then the generic text
            // with the key masked, since that text may quote the body.
            job.errorMapper = [key = *key](int status, const std::string& body) -> std::optional<AIFailure> {
                if (auto failure = cloudStreamError(status, body))
                    return failure;
                return AIError::unavailable(maskingKey(genericStreamFailure(status, body).message, key));
            };
            streamLines(std::move(job), continuation);
        }, continuation.cancellation());
    });
}

std::unique_ptr<ReplyStream> CloudBackend::streamWithFallback(const CloudBackend& backend, const std::string& system, const std::vector<ChatMessage>& messages, std::unique_ptr<ReplyStream> inner)
{
    // A unique pointer cannot be copied into the cancel action, so a shared holder wraps it. The
    // action keeps the inner stream alive and can still destroy it early through reset().
    auto holder = std::make_shared<std::unique_ptr<ReplyStream>>(std::move(inner));
    return ReplyStream::make([&](ReplyStreamContinuation outer) {
        // Stopping the outer stream drops the inner one, and its request.
        outer.cancellation().onCancel([holder] { holder->reset(); });
        (*holder)->consume([outer](const std::string& whole) { outer.yield(whole); },
            [outer, backend, system, messages](std::optional<AIFailure> failure) {
                if (!failure) {
                    outer.finish();
                    return;
                }
                if (!std::holds_alternative<CloudModelMissing>(*failure)) {
                    outer.finish(std::move(*failure));
                    return;
                }
                // `backend` is a copy held by this callback, so the caller's object need not last
                // until the failure arrives. complete() sends with the same model first and seeks
                // a replacement only if that fails as missing again.
                auto request = backend.complete(system, messages, [outer](AIResult<std::string> answer) {
                    if (!answer) {
                        outer.finish(answer.failure());
                        return;
                    }
                    outer.yield(answer.value());
                    outer.finish();
                });
                // Resetting the holder reaches only the inner stream, so the fallback request has
                // to be tied to the outer cancellation separately.
                request.follow(outer.cancellation());
            });
    });
}

}
