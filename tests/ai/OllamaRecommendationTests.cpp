/*
 * Checks how a model is picked: first by the size of the memory, then by weighing the user's
 * choice against the models the server already holds.
 */
#include "ai/OllamaRecommendation.h"

#include <gtest/gtest.h>

namespace vantrel {

TEST(OllamaRecommendation, choosesTheModelByPhysicalMemory)
{
    constexpr uint64_t GiB = 1ull << 30;
    // The limit for the largest model is inclusive: exactly 36 GiB gets it and one byte less gets
    // the next. The step down to the small model lies between 18 and 24 GiB.
    struct Case {
        uint64_t bytes;
        const char* id;
    } cases[] = {
        { 64 * GiB, "gpt-oss:20b" },
        { 36 * GiB, "gpt-oss:20b" },
        { 36 * GiB - 1, "qwen3:8b" },
        { 32 * GiB, "qwen3:8b" },
        { 24 * GiB, "qwen3:8b" },
        { 18 * GiB, "qwen3:4b" },
        { 0, "qwen3:4b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OllamaBackendRecommendation::recommendedForMemory(c.bytes).id, c.id) << c.bytes;
    auto light = OllamaBackendRecommendation::recommendedForMemory(8 * GiB);
    EXPECT_EQ(light.label, "Qwen 3 4B — léger");
    EXPECT_EQ(light.ram, "≈ 2,5 Go");
}

TEST(OllamaRecommendation, theModelToRunIsTheChoiceElseOneTheServerHolds)
{
    using Names = std::vector<std::string>;
    // A choice wins even when it is not installed. Without one, qwen3:4b-q4_K_M is taken although
    // llama3.2:3b comes first, and an empty list falls back on the model passed in.
    struct Case {
        std::optional<std::string> chosen;
        Names installed;
        const char* run;
    } cases[] = {
        // The memory asks for the small model; the server has the bigger one.
        { std::nullopt, Names { "qwen3:8b" }, "qwen3:8b" },
        { std::nullopt, Names { "llama3.2:3b", "qwen3:4b-q4_K_M" }, "qwen3:4b-q4_K_M" },
        { std::nullopt, Names {}, "qwen3:4b" },
        { "gemma3:12b", Names { "qwen3:8b" }, "gemma3:12b" },
        { "qwen3:4b", Names {}, "qwen3:4b" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OllamaBackendRecommendation::modelToRun(c.chosen, c.installed, "qwen3:4b"), c.run) << c.chosen.value_or("aucun");
}

}
