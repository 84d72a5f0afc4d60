// The cost of turning a streamed answer's inline Markdown into Pango markup:
// the panel redoes it for the whole text every 0.04 s while a reply grows,
// so a 20,000-character answer must convert far under that (aim: 1 ms).
#include "design/InlineMarkdown.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace vantrel;

namespace {

std::string answer(size_t length)
{
    const std::string paragraph = "Voici **trois hôtels** près de la gare, dont *un* avec `parking` & <petit-déjeuner>. "
                                  "Consultez [le site](https://lyon.test/gare) ou comparez_les_prix ~~hier~~ aujourd'hui.\n";
    std::string text;
    while (text.size() < length)
        text += paragraph;
    text.resize(length);
    return text;
}

void inlineMarkdown(benchmark::State& state)
{
    std::string text = answer(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(inlineMarkdownToPango(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// A text full of markers that never close.
void unclosedMarkers(benchmark::State& state)
{
    std::string text;
    while (text.size() < static_cast<size_t>(state.range(0)))
        text += "**a ~~b [c";
    for (auto _ : state)
        benchmark::DoNotOptimize(inlineMarkdownToPango(text));
}

}

BENCHMARK(inlineMarkdown)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(unclosedMarkers)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
