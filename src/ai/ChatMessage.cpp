/*
 * Converts a message to and from its stored JSON form.
 */
#include "ai/ChatMessage.h"

namespace vantrel {

nlohmann::ordered_json ChatMessage::toJSON() const
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["role"] = role;
    object["content"] = content;
    return object;
}

std::optional<ChatMessage> ChatMessage::fromJSON(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    auto role = object.find("role");
    auto content = object.find("content");
    // The find results are tested against end() before they are dereferenced; extra keys in the
    // object are ignored, and an empty text is accepted.
    if (role == object.end() || content == object.end() || !role->is_string() || !content->is_string())
        return std::nullopt;
    return ChatMessage { role->get<std::string>(), content->get<std::string>() };
}

}
