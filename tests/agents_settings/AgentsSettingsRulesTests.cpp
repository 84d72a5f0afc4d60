// The "Narvés" pane's tables and rules: the model picker's options, which
// button each suggested model offers and what "Utiliser" chooses, and when
// the download buttons can be pressed.
#include "settings/AgentsSettingsRules.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace AgentsSettingsRules;
using Names = std::vector<std::string>;

// The rules are plain functions of their arguments, so these tests need no window, server or event
// loop. Most go through a table of cases, each holding the inputs and the expected results, and
// print the case's model or typed name on failure. The same installed list feeds the picker's
// choices, their labels and the name a row's button would choose, which is why exact and prefix
// comparison are tested apart.
TEST(AgentsSettingsRules, theSuggestedModelsAndTheEnginesInTheirOrder)
{
    Names ids;
    // Gathered first so that one comparison checks the ids, their number and their order.
    for (const auto& model : suggestedModels())
        ids.push_back(model.id);
    EXPECT_EQ(ids, (Names { "gpt-oss:20b", "qwen3:14b", "qwen3:8b", "mistral-small3.2", "gemma3:12b", "llama3.2:3b" }));
    EXPECT_EQ(suggestedModels()[3].label, "Mistral Small 3.2 24B — très bon français");
    EXPECT_EQ(suggestedModels()[3].ram, "24 Go+");

    // Asserted, since the lines below index both entries.
    ASSERT_EQ(engineChoices().size(), 2u);
    EXPECT_EQ(engineChoices()[0].kind, AIBackendKind::apple);
    EXPECT_EQ(engineChoices()[1].kind, AIBackendKind::ollama);
    EXPECT_EQ(engineChoices()[1].label, "Ollama (modèles puissants locaux)");
}

// The choices are the installed names plus the chosen one, sorted and without repeats. With
// "qwen3:8b" and "mistral-small3.2:latest" installed and "gpt-oss:20b" chosen, three names come
// out, with "gpt-oss:20b" first by its letter and not because it is chosen.
TEST(AgentsSettingsRules, theModelChoicesHoldTheChosenModelOnceInTextOrder)
{
    struct Case {
        Names installed;
        std::string chosen;
        Names choices;
        Names labels;
    };
    const std::vector<Case> cases {
        // The server down: only the chosen model, marked.
        { {}, "qwen3:8b", { "qwen3:8b" }, { "qwen3:8b (non installé)" } },
        { { "qwen3:8b", "mistral-small3.2:latest" }, "gpt-oss:20b", { "gpt-oss:20b", "mistral-small3.2:latest", "qwen3:8b" },
            { "gpt-oss:20b (non installé)", "mistral-small3.2:latest", "qwen3:8b" } },
        // Chosen and installed: once, unmarked.
        { { "qwen3:8b", "llama3.2:3b" }, "qwen3:8b", { "llama3.2:3b", "qwen3:8b" }, { "llama3.2:3b", "qwen3:8b" } },
        // The mark compares exactly: a tag of the chosen name does not count.
        { { "mistral-small3.2:latest" }, "mistral-small3.2", { "mistral-small3.2", "mistral-small3.2:latest" },
            { "mistral-small3.2 (non installé)", "mistral-small3.2:latest" } },
        // A server listing a name twice.
        { { "b", "a", "b" }, "c", { "a", "b", "c" }, { "a", "b", "c (non installé)" } },
    };
    for (const auto& test : cases) {
        auto choices = modelChoices(test.installed, test.chosen);
        EXPECT_EQ(choices, test.choices) << test.chosen;
        Names labels;
        // Labels are made from the sorted choices, so the two lists match index by index; the mark
        // depends on the installed list alone.
        for (const auto& name : choices)
            labels.push_back(choiceLabel(name, test.installed));
        EXPECT_EQ(labels, test.labels) << test.chosen;
    }
}

// The row's id must be the beginning of the installed name, not the reverse: "gemma3:12b-it-qat"
// begins with "gemma3:12b" and matches, while "qwen3" is shorter than "qwen3:8b" and cannot.
TEST(AgentsSettingsRules, utiliserTakesTheFirstInstalledNameThatBeginsWithTheRowsModel)
{
    struct Case {
        Names installed;
        std::string id;
        std::optional<std::string> match;
    };
    const std::vector<Case> cases {
        { { "gemma3:12b-it-qat" }, "gemma3:12b", "gemma3:12b-it-qat" },
        { { "qwen3:8b" }, "qwen3:8b", "qwen3:8b" },
        { { "mistral-small3.2:latest", "qwen3:8b" }, "mistral-small3.2", "mistral-small3.2:latest" },
        // The server's order decides between two matches.
        { { "qwen3:8b-q8", "qwen3:8b" }, "qwen3:8b", "qwen3:8b-q8" },
        // A prefix test, not a family test.
        { { "qwen3:4b" }, "qwen3:8b", std::nullopt },
        { { "qwen3" }, "qwen3:8b", std::nullopt },
        { {}, "llama3.2:3b", std::nullopt },
    };
    for (const auto& test : cases) {
        EXPECT_EQ(installedMatch(test.installed, test.id), test.match) << test.id;
        // Without a match the row's own id is used, so the function has a name to return even for
        // an empty list.
        EXPECT_EQ(modelToUse(test.installed, test.id), test.match.value_or(test.id)) << test.id;
    }
}

// Both buttons need `running` to be true, not merely known, and no pull under way. The typed one
// also needs a text that is not empty, so with a server up and nothing typed the suggested models
// can be downloaded and the free name cannot.
TEST(AgentsSettingsRules, theDownloadButtonsNeedAnAnsweringServerAndNoRunningPull)
{
    struct Case {
        std::string typed;
        // Three states: true, false, and empty before a first answer. Empty must refuse just as
        // false does.
        std::optional<bool> running;
        bool pulling;
        bool suggested;
        bool free;
    };
    const std::vector<Case> cases {
        { "deepseek-r1:14b", true, false, true, true },
        { "", true, false, true, false },
        // Spaces are a name for the server to judge.
        { "   ", true, false, true, true },
        { "deepseek-r1:14b", true, true, false, false },
        { "deepseek-r1:14b", false, false, false, false },
        // No probe ended yet.
        { "deepseek-r1:14b", std::nullopt, false, false, false },
        { "", std::nullopt, true, false, false },
        { "x", false, true, false, false },
    };
    for (const auto& test : cases) {
        EXPECT_EQ(canDownload(test.running, test.pulling), test.suggested) << "'" << test.typed << "' " << test.pulling;
        EXPECT_EQ(canDownloadTyped(test.typed, test.running, test.pulling), test.free) << "'" << test.typed << "' " << test.pulling;
    }
}

TEST(AgentsSettingsRules, theOnDeviceLinesSayWhetherTheModelCanAnswer)
{
    EXPECT_EQ(onDeviceStatus(false).symbol, "xmark.circle");
    EXPECT_EQ(onDeviceStatus(false).text, "Indisponible : cet ordinateur n'a pas de modèle de langage intégré.");
    EXPECT_EQ(onDeviceStatus(true).symbol, "checkmark.circle.fill");
    // The two details need only differ here; their wording is left free.
    EXPECT_NE(onDeviceDetail(false), onDeviceDetail(true));
}

}
}
