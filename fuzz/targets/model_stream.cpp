// Lines of a model backend's streamed reply (Ollama's one JSON object per
// line, the server-sent events of chat-completion servers and Anthropic's
// interface) through every line reader: nothing a server sends crashes the
// program, pieces of a well-formed line are UTF-8, and a cut is whole UTF-8
// characters.
#include "FuzzSupport.h"
#include "ai/StreamLines.h"

using namespace vantrel;

namespace {

void checkText(const std::optional<std::string>& text, std::string_view line)
{
    if (text && fuzz::isValidUtf8(line))
        fuzz::check(fuzz::isValidUtf8(*text), "a piece of a UTF-8 line is not UTF-8");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view stream = fuzz::text(data, size);
    size_t start = 0;
    while (start <= stream.size()) {
        size_t end = stream.find('\n', start);
        if (end == std::string_view::npos)
            end = stream.size();
        std::string_view line = stream.substr(start, end - start);
        checkText(sseDataPayload(line), line);
        checkText(parseSSEChatDelta(line), line);
        checkText(parseAnthropicDelta(line), line);
        checkText(parseOllamaChatLine(line), line);
        checkText(sseErrorMessage(line), line);
        checkText(ollamaLineError(line), line);
        ollamaLineIsDone(line);
        for (size_t count : { 0, 1, 160, 2000 }) {
            // Invalid bytes (and NUL) are replaced before the cut, so only a
            // valid line without NUL is cut to its own beginning.
            std::string cut = utf8Prefix(line, count);
            fuzz::check(fuzz::isValidUtf8(cut), "a cut is not UTF-8");
            if (fuzz::isValidUtf8(line) && line.find('\0') == std::string_view::npos)
                fuzz::check(line.starts_with(cut), "a cut is not the line's beginning");
        }
        start = end + 1;
    }
    return 0;
}
