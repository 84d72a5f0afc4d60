/*
 * Answers requests on a system whose built-in model is absent, and holds the helpers that flatten
 * a conversation and translate generation errors. One-shot requests and agent steps share
 * failWithoutModel(), which delivers the failure through the main queue, while stream() returns a
 * stream built to fail with the same reason. None of the three reads the messages it is given.
 */
#include "ai/AppleBackend.h"

#include "platform/Localize.h"
#include "platform/MainQueue.h"

#include <glib.h>

namespace vantrel {

namespace {

// Posts the failure instead of calling `done` here, so the caller holds the returned handle first.
// The posted task keeps a copy of that handle and checks it when it runs: cancelling before then
// means `done` is not called.
Cancellation failWithoutModel(CompletionHandler done)
{
    Cancellation cancellation;
    MainQueue::post([cancellation, done = std::move(done)] {
        if (!cancellation.isCancelled())
            done(AIError::unavailable(OnDeviceModel::unavailableReason()));
    });
    return cancellation;
}

std::string upper(const std::string& text)
{
    char* up = g_utf8_strup(text.data(), static_cast<gssize>(text.size()));
    std::string result(up);
    g_free(up);
    return result;
}

}

Cancellation AppleBackend::complete(const std::string&, const std::vector<ChatMessage>&, CompletionHandler done) const
{
    return failWithoutModel(std::move(done));
}

std::unique_ptr<ReplyStream> AppleBackend::stream(const std::string&, const std::vector<ChatMessage>&) const
{
    return ReplyStream::failing(AIError::unavailable(OnDeviceModel::unavailableReason()));
}

Cancellation AppleBackend::agentStep(const std::string&, const std::vector<ChatMessage>&, CompletionHandler done)
{
    return failWithoutModel(std::move(done));
}

void AppleBackend::prewarm()
{
    // Nothing to ready while the system has no model.
    if (!OnDeviceModel::isAvailable())
        return;
}

// One-shot example: user "Hi", assistant "Yo" gives "Hi", a blank line, "[ASSISTANT]", a line
// break, then "Yo". A "system" message gets "[SYSTEM]" in that style, but in the streamed one its
// text stands without a label. An empty list gives an empty text.
std::string AppleBackend::prompt(const std::vector<ChatMessage>& messages, PromptStyle style)
{
    std::string result;
    for (size_t i = 0; i < messages.size(); ++i) {
        const auto& message = messages[i];
        if (i > 0)
            result += "\n\n";
        if (message.role == "assistant") {
            result += "[ASSISTANT]\n";
        } else if (message.role != "user" && style == PromptStyle::oneShot) {
            result += '[';
            result += upper(message.role);
            result += "]\n";
        }
        result += message.content;
    }
    return result;
}

AIError AppleBackend::mapGenerationError(const GenerationError& error)
{
    switch (error.kind) {
    case GenerationError::Kind::exceededContextWindowSize:
        return AIError::contextTooLong();
    case GenerationError::Kind::guardrailViolation:
        return AIError::unavailable(L("Le modèle intégré a refusé de traiter ce contenu. Reformulez, ou essayez avec Ollama ou votre clé API."));
    case GenerationError::Kind::unsupportedLanguageOrLocale:
        return AIError::unavailable(L("Le modèle intégré ne prend pas encore en charge cette langue sur cet ordinateur."));
    // Leaves the switch for the return below, which passes the error's own description on.
    case GenerationError::Kind::other:
        break;
    }
    return AIError::unavailable(error.description);
}

}
