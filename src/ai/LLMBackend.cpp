/*
 * Gives every backend a streamed reply, even one that only implements complete(). replyStream() is
 * the entry for callers and picks the cloud path or the backend's own stream(), whose base version
 * wraps a single complete() call.
 */
#include "ai/LLMBackend.h"

#include "ai/CloudBackend.h"

namespace vantrel {

std::unique_ptr<ReplyStream> LLMBackend::stream(const std::string& system, const std::vector<ChatMessage>& messages) const
{
    return defaultStream(*this, system, messages);
}

std::unique_ptr<ReplyStream> defaultStream(const LLMBackend& backend, const std::string& system, const std::vector<ChatMessage>& messages)
{
    return ReplyStream::make([&](ReplyStreamContinuation continuation) {
        // The callback takes its own copy of the continuation, because the answer arrives after
        // this function has returned.
        auto request = backend.complete(system, messages, [continuation](AIResult<std::string> answer) {
            if (!answer) {
                continuation.finish(answer.failure());
                return;
            }
            continuation.yield(answer.value());
            continuation.finish();
        });
        request.follow(continuation.cancellation());
    });
}

std::unique_ptr<ReplyStream> replyStream(const LLMBackend& backend, const std::string& system, const std::vector<ChatMessage>& messages)
{
    // The fallback needs the concrete cloud type as well as its already created stream, hence the
    // cast.
    if (const auto* cloud = dynamic_cast<const CloudBackend*>(&backend))
        return CloudBackend::streamWithFallback(*cloud, system, messages, cloud->stream(system, messages));
    return backend.stream(system, messages);
}

}
