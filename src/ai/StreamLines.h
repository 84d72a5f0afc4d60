// Reading a streamed reply line by line: the shared producer of the HTTP
// streams, and the readers of the two formats the backends meet (one JSON
// object per line from Ollama; server-sent events from chat-completion
// servers and Anthropic's messages interface).
#pragma once

#include "ai/ReplyStream.h"
#include "platform/Http.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// What one line carries: a piece of the answer, a failure the server
// reports in the middle of a stream, or nothing.
struct LineReading {
    std::optional<std::string> piece;
    std::optional<AIFailure> failure;
};

struct LineStreamJob {
    HttpRequest request;
    std::function<LineReading(const std::string& line)> lineParser;
    // Turns a reply whose status is not 200 into the backend's own failure;
    // none lets the generic "HTTP <status> · <body>" text stand.
    std::function<std::optional<AIFailure>(int status, const std::string& body)> errorMapper;
    // Asked when a 200 reply ends: a failure when the format shows that the
    // reply stopped before its end (a connection cut between two chunks
    // reads as a clean end to the HTTP client).
    std::function<std::optional<AIFailure>()> endCheck;
};

// The longest answer a stream accumulates: far beyond what a model writes
// in one reply, so only a broken or hostile server reaches it. Past it the
// stream ends with replyTooLongError().
inline constexpr size_t maximumReplyBytes = 8u << 20;

// A request's JSON body, or none when a text in it is not valid UTF-8.
std::optional<std::string> serialised(const nlohmann::ordered_json& body);

// "La réponse du modèle est trop longue : elle a été interrompue."
AIError replyTooLongError();

// The body of the three HTTP streams: sends the request, then yields the
// accumulated answer after each line that adds a piece. Lines are read up to
// Http::maximumLineBytes and the answer up to maximumReplyBytes; a server
// that goes past either ends the stream with a failure. A reply that is not
// 200 is read up to about 2000 characters and ends the stream with the
// mapped failure. A server failure on a line ends the stream with it.
void streamLines(LineStreamJob job, ReplyStreamContinuation continuation);

// "HTTP <status> · <the first 160 characters of the body>".
AIError genericStreamFailure(int status, const std::string& body);

// The payload of a server-sent event's "data:" line, trimmed of spaces and
// tabs; none for any other line.
std::optional<std::string> sseDataPayload(std::string_view line);

// The piece of a chat-completions event: "choices"[0] > "delta" > "content".
std::optional<std::string> parseSSEChatDelta(std::string_view line);

// The piece of an Anthropic event: "delta" > "text" of a
// "content_block_delta" event.
std::optional<std::string> parseAnthropicDelta(std::string_view line);

// The piece of an Ollama chat line: "message" > "content".
std::optional<std::string> parseOllamaChatLine(std::string_view line);

// Whether an Ollama chat line is the last one ("done": true).
bool ollamaLineIsDone(std::string_view line);

// The message of a failure a server reports inside a stream: an event or a
// line whose JSON object carries "error" (a text, or an object with a
// "message"), or an event of type "error". None for any other line.
std::optional<std::string> sseErrorMessage(std::string_view line);
std::optional<std::string> ollamaLineError(std::string_view line);

// The first `count` characters of a UTF-8 text, never cutting one in two.
std::string utf8Prefix(std::string_view text, size_t count);

}
