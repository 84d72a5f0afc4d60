// The local model recommended for this computer, by its physical memory.
// The settings store takes its id as the default of "ollamaModel".
#pragma once

#include <cstdint>
#include <string>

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

}

}
