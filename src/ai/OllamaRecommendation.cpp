/*
 * Picks a model by memory tier, then reconciles that pick with the user's choice and the names the
 * server lists; apart from the memory reading in recommended(), results depend on the arguments
 * alone.
 */
#include "ai/OllamaRecommendation.h"

#include "platform/ProcessMemory.h"

namespace vantrel::OllamaBackendRecommendation {

OllamaRecommended recommendedForMemory(uint64_t physicalMemoryBytes)
{
    // Binary gibibytes, with inclusive thresholds: 25,000,000,000 bytes is about 23.3, below 24,
    // and gets "qwen3:4b"; 32 GiB gets "qwen3:8b".
    double gibibytes = static_cast<double>(physicalMemoryBytes) / 1073741824.0;
    if (gibibytes >= 36.0)
        return { "gpt-oss:20b", "gpt-oss 20B — le plus puissant", "≈ 13 Go" };
    if (gibibytes >= 24.0)
        return { "qwen3:8b", "Qwen 3 8B — rapide et solide", "≈ 5 Go" };
    return { "qwen3:4b", "Qwen 3 4B — léger", "≈ 2,5 Go" };
}

OllamaRecommended recommended()
{
    return recommendedForMemory(ProcessMemory::physicalMemory());
}

std::optional<std::string> installedMatch(const std::vector<std::string>& installed, const std::string& id)
{
    for (const auto& name : installed) {
        if (name.starts_with(id))
            return name;
    }
    return std::nullopt;
}

std::string modelToRun(const std::optional<std::string>& chosen, const std::vector<std::string>& installed, const std::string& recommendedID)
{
    // Returned without consulting the installed list.
    if (chosen)
        return *chosen;
    if (auto match = installedMatch(installed, recommendedID))
        return *match;
    if (!installed.empty())
        return installed.front();
    return recommendedID;
}

}
