/*
 * Turns an HTTP reply, read line by line, into the growing text of a ReplyStream, and holds the
 * readers of single lines. streamLines() installs handlers for the status, each line and the end,
 * which share one Reading; a line goes through the job's parser, its piece is appended, and the
 * whole text so far is yielded. The line readers keep no state and return none (or false) when a
 * line lacks the expected shape, so a malformed line reads as carrying nothing.
 */
#include "ai/StreamLines.h"

#include "platform/Localize.h"

#include <nlohmann/json.hpp>

#include <glib.h>

#include <memory>

namespace vantrel {

namespace {

// The most of an error body that is read.
constexpr size_t errorBodyCharacters = 2001;
// The most of it that reaches the message.
constexpr size_t errorMessageCharacters = 160;

// With exceptions turned off, bad JSON comes back as a discarded value instead of throwing.
// Arrays, numbers and texts are refused too, so callers can use find() on the result without
// checking its type.
std::optional<nlohmann::json> parseObject(std::string_view text)
{
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

// Bytes that aren't valid UTF-8 become U+FFFD; a valid text is returned unchanged. The GLib
// functions that step through characters afterwards rely on valid input.
std::string validUTF8(const std::string& text)
{
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(valid);
    g_free(valid);
    return result;
}

// "error" as a text, or the "message" of an "error" object.
std::optional<std::string> errorOf(const nlohmann::json& object)
{
    auto error = object.find("error");
    if (error == object.end() || error->is_null())
        return std::nullopt;
    if (error->is_string())
        return error->get<std::string>();
    if (error->is_object()) {
        auto message = error->find("message");
        if (message != error->end() && message->is_string())
            return message->get<std::string>();
        // An object without a textual "message" is shown as its JSON: {"error":{"code":5}} gives
        // {"code":5}.
        return error->dump();
    }
    return error->dump();
}

}

// The space after the colon is optional: "data: {}" and "data:{}" both give "{}". A bare "data:"
// gives an empty text rather than none, which parseObject() then refuses.
std::optional<std::string> sseDataPayload(std::string_view line)
{
    if (!line.starts_with("data:"))
        return std::nullopt;
    std::string_view payload = line.substr(5);
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!payload.empty() && isBlank(payload.front()))
        payload.remove_prefix(1);
    while (!payload.empty() && isBlank(payload.back()))
        payload.remove_suffix(1);
    return std::string(payload);
}

// Each level is checked before the next is read, since indexing an empty array would be undefined.
// The line data: {"choices":[{"delta":{"content":"Bon"}}]} gives "Bon"; a delta without "content"
// gives none, as does the "[DONE]" marker, which isn't JSON.
std::optional<std::string> parseSSEChatDelta(std::string_view line)
{
    auto payload = sseDataPayload(line);
    if (!payload || *payload == "[DONE]")
        return std::nullopt;
    auto object = parseObject(*payload);
    if (!object)
        return std::nullopt;
    auto choices = object->find("choices");
    if (choices == object->end() || !choices->is_array() || choices->empty())
        return std::nullopt;
    const auto& first = (*choices)[0];
    if (!first.is_object())
        return std::nullopt;
    auto delta = first.find("delta");
    if (delta == first.end() || !delta->is_object())
        return std::nullopt;
    auto content = delta->find("content");
    if (content == delta->end() || !content->is_string())
        return std::nullopt;
    return content->get<std::string>();
}

std::optional<std::string> parseAnthropicDelta(std::string_view line)
{
    auto payload = sseDataPayload(line);
    if (!payload || *payload == "[DONE]")
        return std::nullopt;
    auto object = parseObject(*payload);
    if (!object)
        return std::nullopt;
    auto type = object->find("type");
    // Comparing a JSON value with a text is simply unequal when the value has another type, so a
    // numeric "type" gives none and doesn't throw.
    if (type == object->end() || *type != "content_block_delta")
        return std::nullopt;
    auto delta = object->find("delta");
    if (delta == object->end() || !delta->is_object())
        return std::nullopt;
    auto text = delta->find("text");
    if (text == delta->end() || !text->is_string())
        return std::nullopt;
    return text->get<std::string>();
}

std::optional<std::string> parseOllamaChatLine(std::string_view line)
{
    auto object = parseObject(line);
    if (!object)
        return std::nullopt;
    auto message = object->find("message");
    if (message == object->end() || !message->is_object())
        return std::nullopt;
    auto content = message->find("content");
    if (content == message->end() || !content->is_string())
        return std::nullopt;
    return content->get<std::string>();
}

bool ollamaLineIsDone(std::string_view line)
{
    auto object = parseObject(line);
    if (!object)
        return false;
    auto done = object->find("done");
    // The type is checked before get<bool>(), which throws on a value that isn't a boolean.
    return done != object->end() && done->is_boolean() && done->get<bool>();
}

std::optional<std::string> sseErrorMessage(std::string_view line)
{
    auto payload = sseDataPayload(line);
    if (!payload)
        return std::nullopt;
    auto object = parseObject(*payload);
    if (!object)
        return std::nullopt;
    // The server's own message wins over the general one:
    // {"type":"error","error":{"message":"Busy"}} gives "Busy", while {"type":"error"} alone gives
    // the localized sentence below.
    if (auto message = errorOf(*object))
        return message;
    auto type = object->find("type");
    if (type != object->end() && *type == "error")
        return L("Le fournisseur a signalé une erreur.");
    return std::nullopt;
}

std::optional<std::string> ollamaLineError(std::string_view line)
{
    auto object = parseObject(line);
    if (!object)
        return std::nullopt;
    return errorOf(*object);
}

// Counts characters, not bytes: two characters of "été" are "ét", three bytes. The text is made
// valid first because g_utf8_next_char trusts the lead byte, and a sequence cut short could carry
// it past the end.
std::string utf8Prefix(std::string_view text, size_t count)
{
    std::string valid = validUTF8(std::string(text));
    const char* start = valid.c_str();
    const char* end = start + valid.size();
    const char* cut = start;
    for (size_t i = 0; i < count && cut < end; ++i)
        cut = g_utf8_next_char(cut);
    if (cut > end)
        cut = end;
    return std::string(start, cut);
}

AIError replyTooLongError()
{
    return AIError::unavailable(L("La réponse du modèle est trop longue : elle a été interrompue."));
}

AIError genericStreamFailure(int status, const std::string& body)
{
    return AIError::unavailable("HTTP " + std::to_string(status) + " · " + utf8Prefix(body, errorMessageCharacters));
}

void streamLines(LineStreamJob job, ReplyStreamContinuation continuation)
{
    struct Reading {
        int status { 0 };
        bool answered { false };
        std::string accumulated;
        std::string errorBody;
        size_t errorCharacters { 0 };
    };
    // Shared by the handlers, which hold it for as long as they exist, beyond the end of this
    // function if need be.
    auto reading = std::make_shared<Reading>();
    auto parser = std::move(job.lineParser);
    auto mapper = std::move(job.errorMapper);
    auto endCheck = std::move(job.endCheck);

    Http::LineHandlers handlers;
    handlers.response = [reading](int status) {
        reading->status = status;
        reading->answered = true;
    };
    handlers.line = [reading, parser, continuation](const std::string& line) {
        if (continuation.isTerminated())
            return false;
        // Lines of an error reply never reach the parser; they are joined without their line
        // breaks. The limit is checked after a whole line is added, so the body can pass it: 1990
        // characters plus a line of 50 keeps 2040 and then stops.
        if (reading->status != 200) {
            std::string text = validUTF8(line);
            reading->errorBody += text;
            reading->errorCharacters += static_cast<size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
            return reading->errorCharacters < errorBodyCharacters;
        }
        LineReading piece = parser ? parser(line) : LineReading {};
        if (piece.failure) {
            continuation.finish(std::move(*piece.failure));
            return false;
        }
        if (piece.piece && !piece.piece->empty()) {
            // Compares with the room left, so the sum can't overflow; the accumulated size never
            // passes the maximum, so the subtraction can't wrap. With 8388600 of the 8388608 bytes
            // used, a piece of 8 bytes fits and one of 9 ends the stream.
            if (piece.piece->size() > maximumReplyBytes - reading->accumulated.size()) {
                continuation.finish(replyTooLongError());
                return false;
            }
            reading->accumulated += *piece.piece;
            continuation.yield(reading->accumulated);
        }
        // Asked again because yield() may have run the consumer's handler, which can terminate the
        // stream.
        return !continuation.isTerminated();
    };
    handlers.end = [reading, mapper, endCheck, continuation](std::optional<Error> error) {
        if (error) {
            // Has no effect when a line already ended the stream: the first finish() wins, here
            // and below.
            continuation.finish(std::move(*error));
            return;
        }
        // Without `answered`, an end that came before any status would be reported as HTTP 0.
        if (reading->answered && reading->status != 200) {
            if (mapper) {
                // A mapper may return none for a status it has no own failure for; the generic
                // text below then stands.
                if (auto failure = mapper(reading->status, reading->errorBody)) {
                    continuation.finish(std::move(*failure));
                    return;
                }
            }
            continuation.finish(genericStreamFailure(reading->status, reading->errorBody));
            return;
        }
        if (endCheck && !continuation.isTerminated()) {
            if (auto failure = endCheck()) {
                continuation.finish(std::move(*failure));
                return;
            }
        }
        continuation.finish();
    };
    Http::streamLines(std::move(job.request), std::move(handlers), continuation.cancellation());
}

std::optional<std::string> serialised(const nlohmann::ordered_json& body)
{
    // dump() throws on invalid UTF-8 in its default strict mode; the exception becomes none here.
    try {
        return body.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}
