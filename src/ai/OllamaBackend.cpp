/*
 * Talks to the local Ollama server over HTTP. complete() and stream() share chatBody() and
 * chatRequest() and differ in how they read the reply: one JSON document, or one JSON object per
 * line. The static calls need no backend object; isRunning() is built on probe(), and warmUp() on
 * isRunning(). Results come through callbacks, and those of the chat calls hold copies rather than
 * the backend, which may be gone by then.
 */
#include "ai/OllamaBackend.h"

#include "ai/AIEndpoints.h"
#include "ai/StreamLines.h"
#include "platform/Http.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"

namespace vantrel {

namespace {

// Limits in seconds. A chat may have to wait for the model to load, while a probe must tell
// quickly that nobody answers.
constexpr double chatTimeout = 300;
constexpr double warmUpTimeout = 120;
constexpr double probeTimeout = 2.0;

HttpRequest chatRequest(std::optional<std::string> body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = OllamaBackend::endpoint("api/chat");
    request.headers = { { "Content-Type", "application/json" } };
    request.body = std::move(body);
    request.timeoutSeconds = chatTimeout;
    return request;
}

}

std::string OllamaBackend::base()
{
    return AIEndpoints::current().ollama;
}

std::string OllamaBackend::endpoint(const char* path)
{
    // A path that cannot be appended gives the bare base address, so the request then fails at the
    // server instead of here.
    return Http::appendingPathComponent(base(), path).value_or(base());
}

std::string OllamaBackend::modelMissingText(const std::string& model)
{
    return formatL("Le modèle « %@ » n'est pas installé. Téléchargez-le dans Réglages › Narvés.", { model });
}

nlohmann::ordered_json OllamaBackend::chatBody(const std::string& model, const std::string& system, const std::vector<ChatMessage>& messages, Delivery delivery)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    list.push_back(ChatMessage { "system", system }.toJSON());
    for (const auto& message : messages)
        list.push_back(message.toJSON());
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["model"] = model;
    body["messages"] = std::move(list);
    body["stream"] = delivery == Delivery::streamed;
    // The same duration as in warmUp(), so a chat renews the stay in memory that the warm-up
    // began.
    body["keep_alive"] = "30m";
    body["options"] = { { "temperature", 0.3 }, { "num_ctx", 8192 } };
    // Thinking models would spend the answer on reasoning. The streamed
    // request also quiets gpt-oss; the one-shot request does not.
    bool quiet = model.starts_with("qwen3") || (delivery == Delivery::streamed && model.starts_with("gpt-oss"));
    if (quiet)
        body["think"] = false;
    return body;
}

Cancellation OllamaBackend::complete(const std::string& system, const std::vector<ChatMessage>& messages, CompletionHandler done) const
{
    Cancellation cancellation;
    auto body = serialised(chatBody(model, system, messages, Delivery::whole));
    if (!body) {
        // Posted rather than called here, so the caller holds the token before `done` can run.
        // Cancellation is tested when the posted call runs, not when it is queued.
        MainQueue::post([cancellation, done] {
            if (!cancellation.isCancelled())
                done(jsonWriteError());
        });
        return cancellation;
    }
    Http::send(chatRequest(std::move(body)), [done, model = model](Expected<HttpResponse> reply) {
        if (!reply) {
            done(reply.error());
            return;
        }
        // Tested before the body is read, since a 404 here means the model is not installed. Other
        // statuses fall through to the JSON checks: a 500 with an object that has no "message"
        // ends as badResponse().
        if (reply->status == 404) {
            done(AIError::unavailable(modelMissingText(model)));
            return;
        }
        // With exceptions turned off, a body that is not JSON comes back as a discarded value.
        auto json = nlohmann::json::parse(reply->body, nullptr, false);
        if (json.is_discarded()) {
            done(jsonReadError());
            return;
        }
        // Each level is checked before it is used, because get<std::string>() throws on a value of
        // another type. An empty string still counts as an answer.
        if (json.is_object()) {
            auto message = json.find("message");
            if (message != json.end() && message->is_object()) {
                auto content = message->find("content");
                if (content != message->end() && content->is_string()) {
                    done(content->get<std::string>());
                    return;
                }
            }
        }
        done(AIError::badResponse());
    }, cancellation);
    return cancellation;
}

std::unique_ptr<ReplyStream> OllamaBackend::stream(const std::string& system, const std::vector<ChatMessage>& messages) const
{
    auto body = serialised(chatBody(model, system, messages, Delivery::streamed));
    LineStreamJob job;
    // A body that cannot be written goes without one; the server refuses it.
    job.request = chatRequest(std::move(body));
    // Ollama's last line says "done": a reply that started and ends without
    // it was cut, and its text is not the whole answer.
    struct Progress {
        bool started { false };
        bool done { false };
    };
    // Shared by the line parser, which sets the flags, and the end check, which reads them after
    // the last line.
    auto progress = std::make_shared<Progress>();
    job.lineParser = [progress](const std::string& line) {
        LineReading reading;
        // A server failure in the middle of the reply ends it as a failure,
        // never as a short answer.
        if (auto error = ollamaLineError(line)) {
            reading.failure = AIError::unavailable(error->empty() ? L("Le serveur local a signalé une erreur.") : *error);
            return reading;
        }
        reading.piece = parseOllamaChatLine(line);
        if (reading.piece)
            progress->started = true;
        // Looked at even when the line also gave a piece, as one line can carry both text and the
        // end mark.
        if (ollamaLineIsDone(line))
            progress->done = true;
        return reading;
    };
    job.endCheck = [progress]() -> std::optional<AIFailure> {
        // Text followed by "done" passes, text without it is a lost connection. A reply that never
        // gave a piece is not judged here.
        if (progress->started && !progress->done)
            return Http::error(HttpErrorCode::connectionLost);
        return std::nullopt;
    };
    job.errorMapper = [model = model](int status, const std::string&) -> std::optional<AIFailure> {
        if (status == 404)
            return AIError::unavailable(modelMissingText(model));
        return std::nullopt;
    };
    // `job` is a local taken by reference and moved from, so this relies on make() running the
    // function before it returns.
    return ReplyStream::make([&job](ReplyStreamContinuation continuation) { streamLines(std::move(job), continuation); });
}

Cancellation OllamaBackend::isRunning(std::function<void(bool running)> done)
{
    // An empty list still counts as running: only a missing one means that the server did not
    // answer with 200.
    return probe([done = std::move(done)](std::optional<std::vector<std::string>> installed) { done(installed.has_value()); });
}

Cancellation OllamaBackend::probe(std::function<void(std::optional<std::vector<std::string>> installed)> done)
{
    Cancellation cancellation;
    HttpRequest request;
    request.url = endpoint("api/tags");
    request.timeoutSeconds = probeTimeout;
    Http::send(std::move(request), [done = std::move(done)](Expected<HttpResponse> reply) {
        if (!reply || reply->status != 200) {
            done(std::nullopt);
            return;
        }
        done(parseModelList(reply->body));
    }, cancellation);
    return cancellation;
}

void OllamaBackend::warmUp(const std::string& model)
{
    // Asking first keeps a long load request from being sent when no server answers.
    isRunning([model](bool running) {
        if (!running)
            return;
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["model"] = model;
        // An empty prompt makes Ollama load the model without generating text.
        body["prompt"] = "";
        body["keep_alive"] = "30m";
        HttpRequest request;
        request.method = "POST";
        request.url = endpoint("api/generate");
        request.body = serialised(body);
        request.timeoutSeconds = warmUpTimeout;
        Http::send(std::move(request), [](Expected<HttpResponse>) {});
    });
}

}
