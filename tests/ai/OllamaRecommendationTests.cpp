#include "ai/OllamaRecommendation.h"

#include <gtest/gtest.h>

namespace vantrel {

TEST(OllamaRecommendation, choosesTheModelByPhysicalMemory)
{
    constexpr uint64_t GiB = 1ull << 30;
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

}
