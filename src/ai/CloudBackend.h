// Answers through a cloud provider with the user's own key, read from the
// Secret Service at every request. When the provider says the model does not
// exist, the backend lists the provider's models, stores a replacement in
// the setting "cloudModel" and asks once more.
#pragma once

#include "ai/CloudProvider.h"
#include "ai/LLMBackend.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class SettingsStore;

class CloudBackend final : public LLMBackend {
public:
    // `settings` receives a replacement model; none means the shared store.
    CloudBackend(CloudProvider provider, std::string model, std::string baseURL, SettingsStore* settings = nullptr)
        : provider(provider)
        , model(std::move(model))
        , baseURL(std::move(baseURL))
        , settings(settings)
    {
    }

    CloudProvider provider;
    // The provider's model identifier; may be empty.
    std::string model;
    // The base address of the provider custom.
    std::string baseURL;
    SettingsStore* settings;

    Cancellation complete(const std::string& system, const std::vector<ChatMessage>& messages, CompletionHandler done) const override;

    // The streamed reply as the provider sends it. Callers consume it
    // through streamWithFallback() (replyStream() does).
    std::unique_ptr<ReplyStream> stream(const std::string& system, const std::vector<ChatMessage>& messages) const override;

    // Passes the inner stream on; when it ends because the model is
    // missing, asks complete() instead and hands its answer over once.
    static std::unique_ptr<ReplyStream> streamWithFallback(const CloudBackend& backend, const std::string& system, const std::vector<ChatMessage>& messages, std::unique_ptr<ReplyStream> inner);

    // One request with `model`; fails with CloudModelMissing too.
    static void send(CloudProvider provider, const std::string& baseURL, const std::string& model, const std::string& system, const std::vector<ChatMessage>& messages, CompletionHandler done, Cancellation cancellation);

    // A model to use instead of `current`, chosen from the provider's list
    // and stored in `settings`' cloudModel; none when there is no better one.
    static void replacementModel(CloudProvider provider, const std::string& baseURL, const std::string& current, SettingsStore& settings, std::function<void(std::optional<std::string>)> done, Cancellation cancellation);

    // The provider's model identifiers, in its order; empty on any failure.
    static void listModels(CloudProvider provider, const std::string& baseURL, std::function<void(std::vector<std::string>)> done, Cancellation cancellation = Cancellation());

    // Picks a model from a list by the provider's fixed preferences.
    static std::optional<std::string> preferredModel(const std::vector<std::string>& models, CloudProvider provider);

    // Every role becomes "user" but "assistant".
    static std::vector<ChatMessage> convertedMessages(const std::vector<ChatMessage>& messages);
    // Merges neighbours of the same role and starts with the user, as the
    // messages interface wants.
    static std::vector<ChatMessage> anthropicMessages(const std::vector<ChatMessage>& converted);

    enum class Delivery { whole, streamed };
    static nlohmann::ordered_json requestBody(CloudProvider provider, const std::string& model, const std::string& system, const std::vector<ChatMessage>& messages, Delivery delivery);

    // The failure of a one-shot reply whose status is not 200.
    static AIFailure replyFailure(int status, const std::string& body);
    // The failure of a streamed reply whose status is not 200, or none for
    // the generic text.
    static std::optional<AIFailure> cloudStreamError(int status, const std::string& body);

    static std::string keyMissingText();
    static std::string addressRefusedText();
    static std::string keyRefusedText();
    static std::string limitReachedText();
    static std::string modelNotFoundText(const std::string& model, CloudProvider provider);
};

// The chat model identifier of one object of Gemini's native model list, or
// none for a model that cannot chat (speech, images, embeddings, …).
std::optional<std::string> geminiChatModelID(const nlohmann::json& object);

}
