// What the welcome wizard's agents step shows and writes, without a view:
// which of its three options is selected for the stored settings, what each
// option writes, and the texts of its two backend cards on this system.
#pragma once

#include "storage/SettingsEnums.h"

#include <optional>
#include <string>

namespace vantrel {

class SettingsStore;

namespace AgentsStepRules {

// The step's options, top to bottom: the on-device model, a local Ollama
// server, agents off for now ("Plus tard").
enum class Option { onDevice, ollama, later };

// At most one option is selected: "Plus tard" exactly when the agents are
// off; a card when they are on with its backend; none for a backend only the
// settings window offers (a local compatible server, a cloud provider).
std::optional<Option> selected(bool aiEnabled, AIBackendKind backend);
std::optional<Option> selected(const SettingsStore& settings);

// Whether the on-device card can be chosen: only where the system has a
// built-in model. Elsewhere it stays, with its reason, and takes nothing.
bool onDeviceChoosable();

// Writes the option at once: a card turns the agents on with its backend;
// "Plus tard" turns them off and keeps the stored backend, so turning them
// on later brings the same one back. The on-device card writes nothing
// where it cannot be chosen.
void choose(SettingsStore& settings, Option option);

// The advice under the options, shown only while Ollama is chosen.
bool showsOllamaNote(bool aiEnabled, AIBackendKind backend);

// The on-device card's subtitle: why this system has no model to offer.
std::string onDeviceSubtitle();

}

}
