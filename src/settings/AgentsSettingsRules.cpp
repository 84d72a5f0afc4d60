/*
 * Supplies the pane's fixed tables and answers its small questions from the arguments alone. Apart
 * from the two constant tables nothing is kept between calls, so the pane can ask again whenever
 * its state changes and get a current answer. The download rules build on each other, so the typed
 * line cannot be looser than the suggested rows.
 */
#include "settings/AgentsSettingsRules.h"

#include "platform/Localize.h"

#include <algorithm>

namespace vantrel::AgentsSettingsRules {

// Built on the first call and kept for the whole run, so references to its entries stay valid.
const std::vector<OllamaRecommended>& suggestedModels()
{
    static const std::vector<OllamaRecommended> models {
        { "gpt-oss:20b", "gpt-oss 20B — le plus puissant, raisonnement", "16 Go+" },
        { "qwen3:14b", "Qwen 3 14B — excellent en français, agents", "16 Go" },
        { "qwen3:8b", "Qwen 3 8B — rapide et solide", "8 Go" },
        { "mistral-small3.2", "Mistral Small 3.2 24B — très bon français", "24 Go+" },
        { "gemma3:12b", "Gemma 3 12B — polyvalent", "12 Go" },
        { "llama3.2:3b", "Llama 3.2 3B — ultra léger", "4 Go" },
    };
    return models;
}

const std::vector<EngineChoice>& engineChoices()
{
    static const std::vector<EngineChoice> choices {
        { AIBackendKind::apple, "Modèle intégré (sur l'appareil)" },
        { AIBackendKind::ollama, "Ollama (modèles puissants locaux)" },
    };
    return choices;
}

std::string onDeviceDetail(bool available)
{
    if (available)
        return L("Conseillé : rapide, sobre, intégré au système.");
    return L("Le modèle intégré n'est pas disponible sur cet ordinateur : choisissez Ollama pour faire réfléchir les Narvés en local.");
}

StatusLine onDeviceStatus(bool available)
{
    if (available)
        return { L("Le modèle intégré est disponible sur cet ordinateur."), "checkmark.circle.fill" };
    return { L("Indisponible : cet ordinateur n'a pas de modèle de langage intégré."), "xmark.circle" };
}

// With "qwen3:8b" and "gemma3:12b" installed and "qwen3:8b" chosen, the result is "gemma3:12b",
// "qwen3:8b". With nothing installed it is the chosen name alone.
std::vector<std::string> modelChoices(const std::vector<std::string>& installed, const std::string& chosen)
{
    std::vector<std::string> choices = installed;
    choices.push_back(chosen);
    std::sort(choices.begin(), choices.end());
    // unique only drops neighbours that are equal, so the sort has to come first.
    choices.erase(std::unique(choices.begin(), choices.end()), choices.end());
    return choices;
}

std::string choiceLabel(const std::string& name, const std::vector<std::string>& installed)
{
    if (std::find(installed.begin(), installed.end(), name) != installed.end())
        return name;
    return name + L(" (non installé)");
}

std::optional<std::string> installedMatch(const std::vector<std::string>& installed, const std::string& id)
{
    return OllamaBackendRecommendation::installedMatch(installed, id);
}

std::string modelToUse(const std::vector<std::string>& installed, const std::string& id)
{
    return installedMatch(installed, id).value_or(id);
}

bool canDownload(std::optional<bool> running, bool pulling)
{
    // An unanswered probe leaves running without a value, which counts as not running.
    return running.value_or(false) && !pulling;
}

bool canDownloadTyped(const std::string& typed, std::optional<bool> running, bool pulling)
{
    return !typed.empty() && canDownload(running, pulling);
}

}
