// The history search of the command bar, which runs on every keystroke:
// HistoryStore.search over 10,000 entries (the size an import can leave),
// with the limits of its callers (5 for the command bar, 8 for the agents,
// 150 for the library panel), and the first key after a start with 10,000
// and 100,000 entries.
#include "library/HistoryStore.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <benchmark/benchmark.h>

#include <glib.h>

#include <chrono>
#include <random>
#include <thread>

using namespace vantrel;

namespace {

constexpr size_t historySize = 10000;

std::vector<HistoryEntry> makeHistory(size_t size = historySize)
{
    static const char* const sites[] = { "www.lemonde.fr", "fr.wikipedia.org", "github.com", "news.ycombinator.com",
        "www.youtube.com", "developer.mozilla.org", "www.leboncoin.fr", "stackoverflow.com" };
    static const char* const words[] = { "Éditions", "météo", "recherche", "données", "déjà-vu", "Noël", "café",
        "architecture", "navigateur", "bibliothèque", "über", "日本語", "guide", "forêt", "économie", "Zürich" };
    std::mt19937 random(7);
    auto pick = [&](size_t count) { return static_cast<size_t>(random() % count); };

    std::vector<HistoryEntry> history;
    history.reserve(size);
    Date date = Date(std::chrono::seconds(1767225600));
    for (size_t i = 0; i < size; ++i) {
        std::string url = std::string("https://") + sites[pick(std::size(sites))] + "/articles/" + std::to_string(100000 + i)
            + "/page-" + std::to_string(pick(1000)) + "?ref=" + std::to_string(pick(100000));
        std::string title;
        while (title.size() < 40) {
            if (!title.empty())
                title += ' ';
            title += words[pick(std::size(words))];
        }
        history.push_back({ Uuid::random(), *Url::parse(url), std::move(title), date - std::chrono::minutes(i) });
    }
    return history;
}

struct Fixture {
    std::string folder;
    std::unique_ptr<HistoryStore> store;

    Fixture()
    {
        char* made = g_dir_make_tmp("vantrel-bench-XXXXXX", nullptr);
        folder = made;
        g_free(made);
        store = std::make_unique<HistoryStore>(HistoryStore::Dependencies { folder });
        store->entries.set(makeHistory());
    }
    ~Fixture() { removeRecursively(folder); }
};

Fixture& fixture()
{
    static Fixture shared;
    return shared;
}

// A query typed letter by letter, as the command bar sends it.
void BM_HistorySearchWhileTyping(benchmark::State& state)
{
    auto& store = *fixture().store;
    static const char* const keystrokes[] = { "m", "mé", "mét", "méte", "météo", "git", "gith", "github", "zü", "zürich", "xyz" };
    size_t limit = static_cast<size_t>(state.range(0));
    size_t index = 0;
    for (auto _ : state) {
        auto found = store.search(keystrokes[index], limit);
        benchmark::DoNotOptimize(found);
        index = (index + 1) % std::size(keystrokes);
    }
}
BENCHMARK(BM_HistorySearchWhileTyping)->Arg(5)->Arg(8)->Arg(150)->Unit(benchmark::kMicrosecond);

// A query that matches nothing scans the whole list.
void BM_HistorySearchWithoutMatch(benchmark::State& state)
{
    auto& store = *fixture().store;
    for (auto _ : state) {
        auto found = store.search("introuvable", 5);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_HistorySearchWithoutMatch)->Unit(benchmark::kMicrosecond);

// A visit recorded between two keystrokes (a page finished loading while
// the user types): the visit and the next search together.
void BM_HistoryVisitThenSearch(benchmark::State& state)
{
    auto& store = *fixture().store;
    size_t visit = 0;
    store.search("warm-up", 5);
    for (auto _ : state) {
        store.recordVisit(*Url::parse("https://www.example.org/visit/" + std::to_string(visit++)), "Visite");
        auto found = store.search("météo", 5);
        benchmark::DoNotOptimize(found);
    }
    store.saver.cancel();
}
BENCHMARK(BM_HistoryVisitThenSearch)->Unit(benchmark::kMicrosecond);

// The first search after the importer replaced the whole list: the search
// keys were kept current by the assignment itself.
void BM_HistorySearchAfterAnImport(benchmark::State& state)
{
    auto& store = *fixture().store;
    auto imported = makeHistory();
    for (auto _ : state) {
        state.PauseTiming();
        imported.front().date += std::chrono::seconds(1);
        store.entries.set(imported);
        state.ResumeTiming();
        auto found = store.search("météo", 5);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_HistorySearchAfterAnImport)->Iterations(40)->Unit(benchmark::kMicrosecond);

// The import's assignment and the first search together, so the cost of
// keeping the keys current is counted too: with the same 10,000 entries
// again (0: their keys are kept), and with 10,000 entries never seen (1:
// every key is made).
void BM_HistoryImportThenSearch(benchmark::State& state)
{
    auto& store = *fixture().store;
    bool fresh = state.range(0) == 1;
    auto imported = makeHistory();
    store.search("warm-up", 5);
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh) {
            for (auto& entry : imported)
                entry.id = Uuid::random();
        } else {
            imported.front().date += std::chrono::seconds(1);
        }
        auto list = imported;
        state.ResumeTiming();
        store.entries.set(std::move(list));
        auto found = store.search("météo", 5);
        benchmark::DoNotOptimize(found);
    }
}
// Each round copies 10,000 entries outside the timing: a few rounds suffice.
BENCHMARK(BM_HistoryImportThenSearch)->Arg(0)->Arg(1)->Iterations(40)->Unit(benchmark::kMillisecond);

// The first search of a run, on a history of 10,000 entries read at start:
// every key is made once.
void BM_HistoryFirstSearchOfARun(benchmark::State& state)
{
    auto history = makeHistory();
    for (auto _ : state) {
        state.PauseTiming();
        HistoryStore store(HistoryStore::Dependencies { fixture().folder });
        store.entries.setSilently(history);
        state.ResumeTiming();
        auto found = store.search("météo", 5);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_HistoryFirstSearchOfARun)->Iterations(40)->Unit(benchmark::kMillisecond);

// The first key typed in the library's history search (limit 150) after a
// start: the history read from its file (10,000 entries, the most it
// keeps), or a list of 100,000 visits assigned whole; the key comes
// "pause" milliseconds later (0: at once, the worst case; 300: as a person
// types after the window shows). Only the search is timed.
void BM_HistoryFirstKeyAfterStart(benchmark::State& state)
{
    size_t size = static_cast<size_t>(state.range(0));
    auto pause = std::chrono::milliseconds(state.range(1));
    auto history = makeHistory(size);
    char* made = g_dir_make_tmp("vantrel-bench-XXXXXX", nullptr);
    std::string folder = made;
    g_free(made);
    if (size <= HistoryStore::maximumImportedEntries) {
        HistoryStore writer(HistoryStore::Dependencies { folder });
        writer.entries.set(history);
        writer.saveNow();
        SerialQueue::disk().drain();
    }
    for (auto _ : state) {
        HistoryStore store(HistoryStore::Dependencies { folder });
        if (size > HistoryStore::maximumImportedEntries)
            store.entries.set(history);
        std::this_thread::sleep_for(pause);
        auto start = std::chrono::steady_clock::now();
        auto found = store.search("m", 150);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(found);
    }
    removeRecursively(folder);
}
BENCHMARK(BM_HistoryFirstKeyAfterStart)->ArgNames({ "entries", "pause" })->Args({ 10000, 0 })->Args({ 10000, 300 })->Args({ 100000, 0 })->Args({ 100000, 300 })->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}

BENCHMARK_MAIN();
