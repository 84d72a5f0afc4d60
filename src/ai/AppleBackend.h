// The system's built-in model. Linux has none (platform/OnDeviceModel): every
// request fails with the reason, and the prewarm does nothing. The prompt
// flattening and the translation of generation errors stand ready for a
// system that has one.
#pragma once

#include "ai/LLMBackend.h"
#include "platform/OnDeviceModel.h"

namespace vantrel {

class AppleBackend final : public LLMBackend {
public:
    Cancellation complete(const std::string& system, const std::vector<ChatMessage>& messages, CompletionHandler done) const override;
    std::unique_ptr<ReplyStream> stream(const std::string& system, const std::vector<ChatMessage>& messages) const override;

    // One step of the agents' loop, as the JSON step text.
    static Cancellation agentStep(const std::string& instructions, const std::vector<ChatMessage>& messages, CompletionHandler done);
    // Readies the model when the agent panel shows; nothing without one.
    static void prewarm();

    enum class PromptStyle { oneShot, streamed };
    // The conversation as one prompt: "[ASSISTANT]" before assistant turns,
    // "[ROLE]" before other roles in the one-shot prompt only, one blank
    // line between messages. The system text is not part of it.
    static std::string prompt(const std::vector<ChatMessage>& messages, PromptStyle style);

    static AIError mapGenerationError(const GenerationError& error);
};

}
