/*
 * Maps the two stored settings, agents on or off and the backend kind, to the option to highlight,
 * and maps a chosen option back to writes on them. No state is held here: the store overload of
 * selected() reads both values afresh and passes them to the pure one.
 */
#include "onboarding/AgentsStepRules.h"

#include "platform/OnDeviceModel.h"
#include "storage/SettingsStore.h"

namespace vantrel::AgentsStepRules {

std::optional<Option> selected(bool aiEnabled, AIBackendKind backend)
{
    // The backend is ignored while the agents are off: (false, ollama) gives later, not ollama.
    if (!aiEnabled)
        return Option::later;
    switch (backend) {
    case AIBackendKind::apple:
        return Option::onDevice;
    case AIBackendKind::ollama:
        return Option::ollama;
    case AIBackendKind::openAICompatible:
    case AIBackendKind::cloud:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Option> selected(const SettingsStore& settings)
{
    return selected(settings.aiEnabled.get(), settings.aiBackend.get());
}

bool onDeviceChoosable()
{
    return OnDeviceModel::isAvailable();
}

void choose(SettingsStore& settings, Option option)
{
    switch (option) {
    case Option::onDevice:
        // Leaves before either write, so an existing choice survives.
        if (!onDeviceChoosable())
            break;
        settings.aiEnabled.set(true);
        settings.aiBackend.set(AIBackendKind::apple);
        break;
    case Option::ollama:
        settings.aiEnabled.set(true);
        settings.aiBackend.set(AIBackendKind::ollama);
        break;
    case Option::later:
        settings.aiEnabled.set(false);
        break;
    }
}

bool showsOllamaNote(bool aiEnabled, AIBackendKind backend)
{
    return aiEnabled && backend == AIBackendKind::ollama;
}

std::string onDeviceSubtitle()
{
    return OnDeviceModel::unavailableReason();
}

}
