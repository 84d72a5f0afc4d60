/*
 * Talks to a chat server on this computer through the "v1/chat/completions" route, either for a
 * whole reply or as a stream of pieces. Both paths first refuse a base address that is not
 * loopback, then build the same JSON body and request. The whole reply is reduced to the first
 * choice's text, while the stream is read line by line into pieces or a failure.
 */
#include "ai/OpenAICompatibleBackend.h"

#include "ai/StreamLines.h"
#include "platform/Http.h"
#include "platform/LocalNetwork.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"

namespace vantrel {

namespace {

// Five minutes, in seconds, for whole and streamed replies alike.
constexpr double completionTimeout = 300;

HttpRequest chatRequest(const Url& base, std::optional<std::string> body)
{
    HttpRequest request;
    request.method = "POST";
    request.url = Http::appendingPathComponent(base.absoluteString(), "v1/chat/completions").value_or(base.absoluteString());
    request.headers = { { "Content-Type", "application/json" } };
    request.body = std::move(body);
    request.timeoutSeconds = completionTimeout;
    return request;
}

// Posts the failure to the main queue, so done does not run inside complete() and the caller holds
// its Cancellation first. The flag is read on delivery: a cancel made in between silences the
// failure.
void failLater(const Cancellation& cancellation, const CompletionHandler& done, AIFailure failure)
{
    MainQueue::post([cancellation, done, failure = std::move(failure)] {
        if (!cancellation.isCancelled())
            done(failure);
    });
}

}

// The system text always goes first, ahead of the conversation. "stream" is written only for
// streamed delivery, and an empty model name leaves "model" out altogether.
nlohmann::ordered_json OpenAICompatibleBackend::chatBody(const std::string& model, const std::string& system, const std::vector<ChatMessage>& messages, Delivery delivery)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    list.push_back(ChatMessage { "system", system }.toJSON());
    for (const auto& message : messages)
        list.push_back(message.toJSON());
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["messages"] = std::move(list);
    body["temperature"] = 0.3;
    if (delivery == Delivery::streamed)
        body["stream"] = true;
    if (!model.empty())
        body["model"] = model;
    return body;
}

// Each level is checked before it is entered, so an unexpected shape gives nothing rather than an
// exception. Only the first choice is read, and an empty string still counts as content.
std::optional<std::string> OpenAICompatibleBackend::choiceContent(const nlohmann::json& reply)
{
    if (!reply.is_object())
        return std::nullopt;
    auto choices = reply.find("choices");
    if (choices == reply.end() || !choices->is_array() || choices->empty() || !(*choices)[0].is_object())
        return std::nullopt;
    const auto& first = (*choices)[0];
    auto message = first.find("message");
    if (message == first.end() || !message->is_object())
        return std::nullopt;
    auto content = message->find("content");
    if (content == message->end() || !content->is_string())
        return std::nullopt;
    return content->get<std::string>();
}

Cancellation OpenAICompatibleBackend::complete(const std::string& system, const std::vector<ChatMessage>& messages, CompletionHandler done) const
{
    Cancellation cancellation;
    // Checked at every call, whoever built the backend.
    if (!isLoopbackURL(base)) {
        failLater(cancellation, done, AIError::notLocal());
        return cancellation;
    }
    auto body = serialised(chatBody(model, system, messages, Delivery::whole));
    if (!body) {
        failLater(cancellation, done, jsonWriteError());
        return cancellation;
    }
    Http::send(chatRequest(base, std::move(body)), [done](Expected<HttpResponse> reply) {
        if (!reply) {
            done(reply.error());
            return;
        }
        auto json = nlohmann::json::parse(reply->body, nullptr, false);
        if (json.is_discarded()) {
            done(jsonReadError());
            return;
        }
        if (auto content = choiceContent(json)) {
            done(*content);
            return;
        }
        done(AIError::badResponse());
    }, cancellation);
    return cancellation;
}

std::unique_ptr<ReplyStream> OpenAICompatibleBackend::stream(const std::string& system, const std::vector<ChatMessage>& messages) const
{
    if (!isLoopbackURL(base))
        return ReplyStream::failing(AIError::notLocal());
    LineStreamJob job;
    job.request = chatRequest(base, serialised(chatBody(model, system, messages, Delivery::streamed)));
    job.lineParser = [](const std::string& line) {
        LineReading reading;
        // Tested before the line is read as a delta, so an error the server sends mid-stream ends
        // up as a failure; an empty message is replaced by a general one.
        if (auto error = sseErrorMessage(line)) {
            reading.failure = AIError::unavailable(error->empty() ? L("Le serveur local a signalé une erreur.") : *error);
            return reading;
        }
        reading.piece = parseSSEChatDelta(line);
        return reading;
    };
    // The job is captured by reference and moved out, so the lambda can be used only once and only
    // while this call is still running.
    return ReplyStream::make([&job](ReplyStreamContinuation continuation) { streamLines(std::move(job), continuation); });
}

}
