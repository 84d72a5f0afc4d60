// Answers with a local server that speaks the OpenAI chat-completions
// interface, at the root address chosen in the settings. Only this
// computer's loopback is accepted.
#pragma once

#include "ai/LLMBackend.h"
#include "platform/Url.h"

#include <nlohmann/json.hpp>

namespace vantrel {

class OpenAICompatibleBackend final : public LLMBackend {
public:
    OpenAICompatibleBackend(Url base, std::string model)
        : base(std::move(base))
        , model(std::move(model))
    {
    }

    // The server's root ("http://127.0.0.1:1234").
    Url base;
    // Sent when not empty.
    std::string model;

    Cancellation complete(const std::string& system, const std::vector<ChatMessage>& messages, CompletionHandler done) const override;
    std::unique_ptr<ReplyStream> stream(const std::string& system, const std::vector<ChatMessage>& messages) const override;

    enum class Delivery { whole, streamed };
    static nlohmann::ordered_json chatBody(const std::string& model, const std::string& system, const std::vector<ChatMessage>& messages, Delivery delivery);

    // "choices"[0] > "message" > "content" of a chat-completions reply.
    static std::optional<std::string> choiceContent(const nlohmann::json& reply);
};

}
