// The library panel's filters, which run again on every keystroke in its
// search field: the Logbook at its 1,500-entry ceiling and 5,000 imported
// bookmarks, with a query that matches nothing (every record is read) and
// one that fills the caps early; and the notes and keeps of a full Notebook.
#include "pages/LibraryLists.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace vantrel;

namespace {

// None of these words contains "introuvable", the query of the runs without a match.
const char* const words[] = { "Éditions", "météo", "recherche", "données", "déjà-vu", "Noël", "café", "architecture", "navigateur",
    "bibliothèque", "über", "日本語", "guide", "forêt", "économie", "Zürich" };

// Adds whole words until the text has at least 40 bytes, so accented letters count for more than
// one and the last word may run past. The generator is the caller's: it moves on from title to
// title, while the fixed seeds repeat the same titles on every run.
std::string title(std::mt19937& random)
{
    std::string text;
    while (text.size() < 40)
        text += std::string(text.empty() ? "" : " ") + words[random() % std::size(words)];
    return text;
}

// Entries go from newest to oldest, a minute apart, over 40 hosts: the last is 1,499 minutes
// before the first, about 25 hours.
std::vector<LogbookEntry> makeLogbook()
{
    std::mt19937 random(3);
    std::vector<LogbookEntry> entries;
    for (int i = 0; i < 1500; ++i)
        entries.push_back({ Uuid::random(), title(random), Url::parse("https://www.site" + std::to_string(i % 40) + ".test/a/" + std::to_string(i)),
            Date(std::chrono::seconds(1767225600 - i * 60)), {} });
    return entries;
}

// Every third item, from the first on, carries "Travail", 1,667 of the 5,000; the others have an
// empty string there.
std::vector<Bookmark> makeBookmarks()
{
    std::mt19937 random(5);
    std::vector<Bookmark> items;
    for (int i = 0; i < 5000; ++i)
        items.push_back({ Uuid::random(), title(random), *Url::parse("https://docs" + std::to_string(i % 90) + ".test/p/" + std::to_string(i)),
            i % 3 ? "" : "Travail", "Chrome" });
    return items;
}

void logbookFilter(benchmark::State& state, const char* query)
{
    // Made before the loop, so only the filter is timed.
    auto entries = makeLogbook();
    for (auto _ : state)
        benchmark::DoNotOptimize(libraryLogbookEntries(entries, query));
}

void bookmarksFilter(benchmark::State& state, const char* query)
{
    auto items = makeBookmarks();
    for (auto _ : state)
        benchmark::DoNotOptimize(libraryBookmarks(items, query));
}

void notebookFilter(benchmark::State& state)
{
    std::mt19937 random(9);
    std::vector<PersonalNote> notes;
    std::vector<KeepItem> keeps;
    for (int i = 0; i < 300; ++i)
        notes.push_back({ Uuid::random(), title(random), title(random) + " " + title(random), Date() });
    for (int i = 0; i < 2000; ++i)
        keeps.push_back({ Uuid::random(), title(random) + " " + title(random), std::nullopt, "Page", Date(), "", "ice" });
    // Each passing item adds one to the count. Handing it to DoNotOptimize keeps the compiler from
    // dropping the loops, whose result is otherwise unused.
    for (auto _ : state) {
        size_t shown = 0;
        for (const auto& note : notes)
            shown += libraryNotePasses(note, "introuvable");
        for (const auto& keep : keeps)
            shown += libraryKeepPasses(keep, "introuvable");
        benchmark::DoNotOptimize(shown);
    }
}

}

// The second argument only names the run, as in logbookFilter/noMatch; the string after it reaches
// the function as its query.
BENCHMARK_CAPTURE(logbookFilter, noMatch, "introuvable")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(logbookFilter, commonWord, "café")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bookmarksFilter, noMatch, "introuvable")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bookmarksFilter, commonWord, "café")->Unit(benchmark::kMicrosecond);
BENCHMARK(notebookFilter)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
