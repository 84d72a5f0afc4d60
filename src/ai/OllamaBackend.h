// Answers with a model of the local Ollama server, at the fixed loopback
// address of AIEndpoints. Also probes the server and warms a model up.
#pragma once

#include "ai/LLMBackend.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>
#include <vector>

namespace vantrel {

class OllamaBackend final : public LLMBackend {
public:
    explicit OllamaBackend(std::string model)
        : model(std::move(model))
    {
    }

    // The model name sent with every request ("qwen3:8b").
    std::string model;

    // The server's address, shared by every Ollama request of the program.
    static std::string base();
    // The address of one of its endpoints ("api/chat").
    static std::string endpoint(const char* path);

    Cancellation complete(const std::string& system, const std::vector<ChatMessage>& messages, CompletionHandler done) const override;
    std::unique_ptr<ReplyStream> stream(const std::string& system, const std::vector<ChatMessage>& messages) const override;

    // Whether the server answers its model list with 200 within two seconds.
    // Never fails.
    static Cancellation isRunning(std::function<void(bool running)> done);
    // The same question, answered with the models the server holds (in its
    // order, empty when its list does not read), or none when it is silent.
    static Cancellation probe(std::function<void(std::optional<std::vector<std::string>> installed)> done);

    // Loads `model` into the server's memory for thirty minutes when the
    // server runs. Nobody waits for it; every failure is ignored.
    static void warmUp(const std::string& model);

    enum class Delivery { whole, streamed };
    // The chat request: the system message first, then the conversation
    // with roles unchanged.
    static nlohmann::ordered_json chatBody(const std::string& model, const std::string& system, const std::vector<ChatMessage>& messages, Delivery delivery);

    // The models the server holds, in its order. Never fails: a silent
    // server or an unexpected reply gives an empty list.
    static Cancellation installedModels(std::function<void(std::vector<std::string> names)> done);
    static std::vector<std::string> parseModelList(std::string_view body);

    // One line of a pull's progress stream; none for a line that is not a
    // JSON object (it is skipped).
    struct PullLine {
        std::optional<std::string> error;
        std::string status;
        double fraction { 0 };
    };
    static std::optional<PullLine> parsePullLine(std::string_view line);

    // Downloads a model into the server, line by line (one hour at most).
    // `progress` runs on the main thread for each progress line before the
    // next one is read. `done` gets none once the server said "success" (or,
    // when the stream ended without it, once the model shows in the server's
    // list); else the failure: the transport's, the server's own text, or a
    // short French text for a refused request or an unfinished download.
    static Cancellation pull(const std::string& model, std::function<void(double fraction, const std::string& status)> progress,
        std::function<void(std::optional<AIFailure> failure)> done);

    // "Le modèle « … » n'est pas installé…"
    static std::string modelMissingText(const std::string& model);
};

}
