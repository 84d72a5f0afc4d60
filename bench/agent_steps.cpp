// The agents' per-step text work: finding the step in a long reply (a
// reasoning block with braces, then the object), routing a question, and
// rebuilding the team prompt, which happens before every model call.
#include "agents/AgentPrompts.h"
#include "agents/ParsedStep.h"
#include "agents/TextCut.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <benchmark/benchmark.h>
#include <glib.h>

namespace {

// Times the text functions that the agents call, each on an input built before the loop so that
// only the call is measured. The parsing and cutting benchmarks also report a byte rate, counted
// over the whole input. The prompt benchmark is the one that needs a folder on disk, which it
// removes at the end.
std::string longReply()
{
    std::string reply = "<think>";
    // Each round adds one opening brace and two closing ones, so the block holds 400 against 800
    // and a plain count of braces would go below zero.
    for (int index = 0; index < 400; ++index)
        reply += "Je pèse {option " + std::to_string(index) + "} et \"guillemets\" } ";
    // The object has text on both sides and braces inside a string, so its end is neither its
    // first closing brace nor the last character.
    reply += "</think>Voici mon pas : {\"thought\": \"Je lis la page\", \"tool\": \"page\", \"args\": {\"note\": \"{ pas une accolade }\"}} fin.";
    return reply;
}

void parseStepInALongReply(benchmark::State& state)
{
    std::string reply = longReply();
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::parseStep(reply));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(parseStepInALongReply);

void routeAQuestion(benchmark::State& state)
{
    std::string question = "Quelle est la météo à Besançon aujourd'hui, et où acheter un parapluie pas cher ?";
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::routeQuestion(question, true, true));
}
BENCHMARK(routeAQuestion);

void buildTheTeamPrompt(benchmark::State& state)
{
    char* folder = g_dir_make_tmp("agent-bench-XXXXXX", nullptr);
    {
        // The inner block ends the settings and defaults before their folder is removed.
        vantrel::Defaults defaults(std::string(folder) + "/preferences.json");
        vantrel::FixedAppearance appearance(false);
        vantrel::SettingsStore settings(defaults, appearance);
        settings.userName.set("Camille");
        for (auto _ : state)
            benchmark::DoNotOptimize(vantrel::teamSystemPrompt(settings, vantrel::now(), "Europe/Paris"));
    }
    vantrel::removeRecursively(folder);
    g_free(folder);
}
BENCHMARK(buildTheTeamPrompt);

void cutAPageTextByCharacters(benchmark::State& state)
{
    std::string text;
    // The size is in bytes and accented letters take two, yet far more than 16,000 characters
    // remain, so the cut falls inside the text.
    while (text.size() < 60000)
        text += "Le Rhône prend sa source en Suisse, traverse Lyon et rejoint la Méditerranée. ";
    for (auto _ : state)
        benchmark::DoNotOptimize(vantrel::prefixCharacters(text, 16000));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(cutAPageTextByCharacters);

}

BENCHMARK_MAIN();
