// The fixed tables and small rules of the "Narvés" pane, apart from its
// widgets so they test without a display: the suggested local models, the
// engine choices, the model picker's options and which download or "Utiliser"
// button each model row offers.
#pragma once

#include "ai/OllamaRecommendation.h"
#include "storage/SettingsEnums.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel::AgentsSettingsRules {

// The local models the pane offers to download, in order. Their memory
// hints are fixed texts.
const std::vector<OllamaRecommended>& suggestedModels();

struct EngineChoice {
    AIBackendKind kind;
    // The French option text, looked up before it shows.
    std::string label;
};
// The two engines the pane offers, the on-device model first.
const std::vector<EngineChoice>& engineChoices();

// The engine row's explanation while the on-device model is chosen.
std::string onDeviceDetail(bool available);

struct StatusLine {
    std::string text;
    std::string symbol;
};
// The line under the engine row while the on-device model is chosen.
StatusLine onDeviceStatus(bool available);

// The model picker's options: the server's models and the chosen one,
// without duplicates, in plain text order. The chosen model is always one.
std::vector<std::string> modelChoices(const std::vector<std::string>& installed, const std::string& chosen);

// "gpt-oss:20b (non installé)" for a model the server does not hold (exact
// comparison), else the name as it stands.
std::string choiceLabel(const std::string& name, const std::vector<std::string>& installed);

// The first installed name, in the server's order, that begins with `id`
// ("gemma3:12b-it-qat" for "gemma3:12b"); none when no name does. A row with
// a match offers "Utiliser", the others "Télécharger".
std::optional<std::string> installedMatch(const std::vector<std::string>& installed, const std::string& id);

// What "Utiliser" on the row of `id` makes the chosen model: the match
// found at click time, else `id` itself.
std::string modelToUse(const std::vector<std::string>& installed, const std::string& id);

// Whether a suggested row's "Télécharger" can be pressed: only while the
// server answered the last probe and no download of the pane runs.
bool canDownload(std::optional<bool> running, bool pulling);

// The free line's "Télécharger": the same, and only with a typed name (a
// name of spaces counts: the server judges it).
bool canDownloadTyped(const std::string& typed, std::optional<bool> running, bool pulling);

}
