// The local model recommended for this computer, by its physical memory.
// The settings store takes its id as the default of "ollamaModel".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct OllamaRecommended {
    std::string id;    // The model's name for the server ("qwen3:8b").
    std::string label; // Display name with a short qualifier.
    std::string ram;   // Size hint in French notation.

    friend bool operator==(const OllamaRecommended&, const OllamaRecommended&) = default;
};

namespace OllamaBackendRecommendation {

// Evaluated afresh on every call.
OllamaRecommended recommended();
OllamaRecommended recommendedForMemory(uint64_t physicalMemoryBytes);

// The first installed name, in the server's order, that begins with `id`
// ("gemma3:12b-it-qat" for "gemma3:12b"); none when no name does.
std::optional<std::string> installedMatch(const std::vector<std::string>& installed, const std::string& id);

// The model the agents ask the server for. A model chosen in the settings
// is asked for as it is. Without a choice the server's own models come
// first: the recommended one when the server has it, else the first it
// lists; a server with none is asked for the recommended one, which the
// settings offer to download.
std::string modelToRun(const std::optional<std::string>& chosen, const std::vector<std::string>& installed, const std::string& recommendedID);

}

}
