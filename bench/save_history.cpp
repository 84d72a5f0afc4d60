// The cost of keeping a full history: encoding 10,000 entries, saving them
// through the disk queue, and decoding the file back at start-up.
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "storage/Records.h"
#include "storage/SaveJSON.h"

#include <benchmark/benchmark.h>

#include <glib.h>

#include <cstdlib>
#include <random>

using namespace vantrel;

namespace {

constexpr size_t historySize = 10000;

// The generator starts from a fixed seed, so a build draws the same addresses, titles and dates on
// each run, and timings can be compared. The ids come from Uuid::random() instead.
std::vector<HistoryEntry> makeHistory()
{
    static const char* const sites[] = { "www.lemonde.fr", "fr.wikipedia.org", "github.com", "news.ycombinator.com",
        "www.youtube.com", "developer.mozilla.org", "www.leboncoin.fr", "stackoverflow.com" };
    static const char* const words[] = { "Éditions", "météo", "recherche", "données", "déjà-vu", "Noël", "café",
        "architecture", "navigateur", "bibliothèque", "über", "日本語", "guide", "forêt", "économie", "Zürich" };
    std::mt19937 random(42);
    auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };

    std::vector<HistoryEntry> history;
    history.reserve(historySize);
    Date date = Date(std::chrono::seconds(1767225600));
    for (size_t i = 0; i < historySize; ++i) {
        // About 60 characters of address and 40 of title.
        std::string url = std::string("https://") + sites[pick(std::size(sites))] + "/articles/" + std::to_string(100000 + i)
            + "/page-" + std::to_string(pick(1000)) + "?ref=" + std::to_string(pick(100000));
        std::string title;
        // The limit counts UTF-8 bytes, so a title with accents or Japanese has fewer characters
        // than bytes. The loop stops at the first word that reaches 40: at 39 bytes, a space and
        // "bibliothèque" (13 bytes) give the longest possible title, 53.
        while (title.size() < 40) {
            if (!title.empty())
                title += ' ';
            title += words[pick(std::size(words))];
        }
        // Each entry is 37 to 636 seconds older than the one before, so the list runs newest first
        // and no two dates are equal.
        date -= std::chrono::seconds(37 + pick(600));
        history.push_back({ Uuid::random(), *Url::parse(url), std::move(title), date });
    }
    return history;
}

// The entries are built on the first call and then shared. Each benchmark calls this before its
// timed loop, so building them is not measured.
const std::vector<HistoryEntry>& history()
{
    static const std::vector<HistoryEntry> entries = makeHistory();
    return entries;
}

void encodeHistory(benchmark::State& state)
{
    const auto& entries = history();
    size_t bytes = 0;
    for (auto _ : state) {
        auto text = encodeJSON(entries);
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    size_t urlLength = 0, titleLength = 0;
    for (const auto& entry : entries) {
        urlLength += entry.url.absoluteString().size();
        // Counts code points, where size() would count the bytes of accented letters twice or
        // more.
        titleLength += g_utf8_strlen(entry.title.c_str(), -1);
    }
    state.counters["urlChars"] = static_cast<double>(urlLength) / static_cast<double>(entries.size());
    state.counters["titleChars"] = static_cast<double>(titleLength) / static_cast<double>(entries.size());
}
BENCHMARK(encodeHistory)->Unit(benchmark::kMillisecond);

void saveHistoryAndDrain(benchmark::State& state)
{
    const auto& entries = history();
    for (auto _ : state) {
        saveJSON(entries, historyFileName);
        // Waiting for the queue here puts the write itself in the measured time and keeps saves
        // from piling up across iterations.
        SerialQueue::disk().drain();
    }
}
BENCHMARK(saveHistoryAndDrain)->Unit(benchmark::kMillisecond);

void decodeHistoryFile(benchmark::State& state)
{
    // Encoded once in memory, so the loop times decoding alone, without any file read.
    auto text = *encodeJSON(history());
    for (auto _ : state) {
        auto entries = decodeHistory(text);
        benchmark::DoNotOptimize(entries);
        // The store keeps what it read; releasing it is not part of loading.
        state.PauseTiming();
        if (!entries || entries->size() != historySize)
            state.SkipWithError("the history did not decode");
        // This has to come before ResumeTiming(): otherwise the entries would be destroyed at the
        // end of the loop body, with the clock running.
        entries.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(decodeHistoryFile)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv)
{
    // Saves go to a throw-away data folder, never the user's.
    gchar* folder = g_dir_make_tmp("vantrel-bench-XXXXXX", nullptr);
    std::string home = folder ? folder : "/tmp/vantrel-bench";
    g_free(folder);
    // Set before any benchmark runs, so that the first save already finds the temporary folder.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Pending writes must finish first, or one could still be using the folder while it is
    // removed.
    SerialQueue::disk().drain();
    removeRecursively(home);
    return 0;
}
