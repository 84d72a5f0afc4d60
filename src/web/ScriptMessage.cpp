/*
 * Turns the JSON text of a posted message into a typed object and reads its fields defensively.
 * Parsing checks size, syntax and type first, then lifts the sender's facts out of the "frame"
 * field, and finally moves the whole body into the message. The readers look fields up in that
 * stored body and answer none on a mismatch. A separate helper cuts UTF-8 text by characters
 * without splitting one.
 */
#include "web/ScriptMessage.h"

#include "platform/Url.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vantrel {

namespace {

// Points into `body`, so the result is good only while the body is unchanged. A field holding JSON
// null is found, and is then turned away by the readers' kind checks.
const nlohmann::json* field(const nlohmann::json& body, const char* name)
{
    auto found = body.find(name);
    return found == body.end() ? nullptr : &*found;
}

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}

std::optional<std::string> ScriptMessage::string(const char* name) const
{
    const auto* value = field(body, name);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<int64_t> ScriptMessage::integer(const char* name) const
{
    const auto* value = field(body, name);
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<int64_t>();
    if (value->is_number_unsigned()) {
        auto number = value->get<uint64_t>();
        if (number > static_cast<uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<int64_t>(number);
    }
    if (value->is_number_float()) {
        double number = value->get<double>();
        // Beyond ±2^63 the conversion would be undefined.
        if (!std::isfinite(number) || number >= 9.2e18 || number <= -9.2e18)
            return std::nullopt;
        // 1.9 gives 1 and -1.9 gives -1. The bound above sits a little under 2^63 (about
        // 9.223e18), so the cast stays in range.
        return static_cast<int64_t>(std::trunc(number));
    }
    return std::nullopt;
}

std::optional<bool> ScriptMessage::boolean(const char* name) const
{
    const auto* value = field(body, name);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::vector<std::string>> ScriptMessage::stringList(const char* name) const
{
    const auto* value = field(body, name);
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<std::string> list;
    list.reserve(value->size());
    for (const auto& entry : *value) {
        // One entry of another kind refuses the whole list, so a caller does not act on part of
        // it. An empty array gives an empty list, not none.
        if (!entry.is_string())
            return std::nullopt;
        list.push_back(entry.get<std::string>());
    }
    return list;
}

std::optional<ScriptMessage> ScriptMessage::parse(const std::string& jsonText)
{
    if (jsonText.size() > maximumBodyBytes)
        return std::nullopt;
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, tested
    // next.
    auto body = nlohmann::json::parse(jsonText, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return std::nullopt;
    auto type = body.find("type");
    if (type == body.end() || !type->is_string())
        return std::nullopt;

    ScriptMessage message;
    message.type = type->get<std::string>();
    // Missing or odd frame facts do not reject the message; the defaults stay, which are a
    // subframe without origin.
    if (auto frame = body.find("frame"); frame != body.end() && frame->is_object()) {
        if (auto main = frame->find("main"); main != frame->end() && main->is_boolean())
            message.isMainFrame = main->get<bool>();
        if (auto origin = frame->find("origin"); origin != frame->end() && origin->is_string()) {
            // An opaque origin serialises as "null" and parses as nothing.
            if (auto url = Url::parse(origin->get<std::string>()); url && url->host()) {
                message.originProtocol = url->scheme();
                message.originHost = lowercased(*url->host());
            }
        }
    }
    // Moved last, because `type` and the frame lookups above refer into this object.
    message.body = std::move(body);
    return message;
}

// Invalid bytes do not use up the count: for the bytes FF 61 and a count of 1, the result is "a".
std::string prefixCharacters(const std::string& text, size_t count)
{
    std::string result;
    size_t taken = 0;
    size_t index = 0;
    while (index < text.size() && taken < count) {
        auto lead = static_cast<unsigned char>(text[index]);
        // Well-formed sequences only: no overlong forms (C0, C1, E0 80…,
        // F0 80…), no surrogates (ED A0…) and nothing past U+10FFFF.
        size_t length = lead < 0x80 ? 1 : (lead >= 0xC2 && lead <= 0xDF) ? 2 : (lead >= 0xE0 && lead <= 0xEF) ? 3 : (lead >= 0xF0 && lead <= 0xF4) ? 4 : 0;
        // The length is checked before the continuation bytes are read, so a sequence cut off at
        // the end of the text is invalid.
        bool valid = length > 0 && index + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[index + k]) & 0xC0) == 0x80;
        if (valid && length > 2) {
            auto second = static_cast<unsigned char>(text[index + 1]);
            valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0) && !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        }
        if (!valid) {
            // Skips one byte, not the presumed length, so a good character right after a broken
            // lead survives: E2 41 drops E2 and keeps "A".
            ++index;
            continue;
        }
        result.append(text, index, length);
        index += length;
        ++taken;
    }
    return result;
}

}
