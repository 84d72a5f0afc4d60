// One message of a conversation with a model, as the agent engine builds it.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vantrel {

struct ChatMessage {
    // "system", "user" or "assistant"; any other text is carried unchanged.
    std::string role;
    std::string content;

    // The stored form: {"role": …, "content": …}, in that order.
    nlohmann::ordered_json toJSON() const;
    // Both keys are required and must be texts.
    static std::optional<ChatMessage> fromJSON(const nlohmann::json& object);

    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

}
