// Answers with a model of the local Ollama server, at the fixed loopback
// address of AIEndpoints. Also probes the server and warms a model up.
#pragma once

#include "ai/LLMBackend.h"

#include <nlohmann/json.hpp>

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

    Cancellation complete(const std::string& system, const std::vector<ChatMessage>& messages, CompletionHandler done) const override;
    std::unique_ptr<ReplyStream> stream(const std::string& system, const std::vector<ChatMessage>& messages) const override;

    // Whether the server answers its model list with 200 within two seconds.
    // Never fails.
    static Cancellation isRunning(std::function<void(bool running)> done);

    // Loads `model` into the server's memory for thirty minutes when the
    // server runs. Nobody waits for it; every failure is ignored.
    static void warmUp(const std::string& model);

    enum class Delivery { whole, streamed };
    // The chat request: the system message first, then the conversation
    // with roles unchanged.
    static nlohmann::ordered_json chatBody(const std::string& model, const std::string& system, const std::vector<ChatMessage>& messages, Delivery delivery);

    // "Le modèle « … » n'est pas installé…"
    static std::string modelMissingText(const std::string& model);
};

}
