// The one interface through which the program uses a language model: given a
// system text and a conversation, answer. The backends are small immutable
// values; an operation copies what it needs, so a backend may be dropped
// while its request runs. Main thread only: results come back there.
#pragma once

#include "ai/AIError.h"
#include "ai/ChatMessage.h"
#include "ai/ReplyStream.h"
#include "platform/Cancellation.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

using CompletionHandler = std::function<void(AIResult<std::string> answer)>;

class LLMBackend {
public:
    virtual ~LLMBackend() = default;

    // Asks for the whole answer. `done` runs once, from the main loop,
    // unless the returned token is cancelled first; then it never runs and
    // any request in flight is dropped.
    virtual Cancellation complete(const std::string& system, const std::vector<ChatMessage>& messages, CompletionHandler done) const = 0;

    // The answer as it is written. Unless a backend streams for real, the
    // whole answer comes as one element once complete() has it.
    virtual std::unique_ptr<ReplyStream> stream(const std::string& system, const std::vector<ChatMessage>& messages) const;
};

// The stream made of one complete() call.
std::unique_ptr<ReplyStream> defaultStream(const LLMBackend& backend, const std::string& system, const std::vector<ChatMessage>& messages);

// The streamed reply a caller should consume for any backend: the backend's
// own stream, with the cloud's fallback to a one-shot answer (and a
// replacement model) when the provider says the model is missing.
std::unique_ptr<ReplyStream> replyStream(const LLMBackend& backend, const std::string& system, const std::vector<ChatMessage>& messages);

}
