/*
 * Maps the stored settings to one concrete backend, handing each the model names and addresses it
 * needs as they stand at the call.
 */
#include "ai/BackendFactory.h"

#include "ai/AppleBackend.h"
#include "ai/CloudBackend.h"
#include "ai/OllamaBackend.h"
#include "ai/OpenAICompatibleBackend.h"
#include "platform/LocalNetwork.h"
#include "storage/SettingsStore.h"

namespace vantrel {

AIResult<std::shared_ptr<LLMBackend>> makeBackend(SettingsStore& settings)
{
    switch (settings.aiBackend.get()) {
    case AIBackendKind::apple:
        return std::shared_ptr<LLMBackend>(std::make_shared<AppleBackend>());
    case AIBackendKind::ollama:
        return std::shared_ptr<LLMBackend>(std::make_shared<OllamaBackend>(settings.ollamaModel.get()));
    case AIBackendKind::openAICompatible: {
        // An address that does not parse is refused just like one that is not loopback, so no
        // backend is built for either.
        auto base = Url::parse(settings.openAIBaseURL.get());
        if (!base || !isLoopbackURL(*base))
            return AIError::notLocal();
        return std::shared_ptr<LLMBackend>(std::make_shared<OpenAICompatibleBackend>(*base, settings.openAIModel.get()));
    }
    case AIBackendKind::cloud: {
        // A stored provider name that is not recognised falls back to openai. The backend gets the
        // address of `settings`, not a copy, so the store must outlive it.
        auto provider = cloudProviderFromRawValue(settings.cloudProvider.get()).value_or(CloudProvider::openai);
        return std::shared_ptr<LLMBackend>(std::make_shared<CloudBackend>(provider, settings.cloudModel.get(), settings.cloudBaseURL.get(), &settings));
    }
    }
    // Reached when the stored kind matches none of the cases above.
    return std::shared_ptr<LLMBackend>(std::make_shared<AppleBackend>());
}

}
