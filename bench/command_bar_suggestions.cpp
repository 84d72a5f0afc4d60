// One keystroke of the command bar: the whole suggestion list built from
// 500 open tabs, 1,000 bookmarks and 10,000 history entries. "wiki" matches
// across every source (the lists fill and the scans stop early); "zqxj"
// matches nothing, so every scan runs to its end; "ma ville natale" also adds
// the research entry. Each iteration builds the list once, as one keystroke
// does.
#include "browser/BrowserStore.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SystemAppearance.h"
#include "shell/CommandBarSuggestions.h"
#include "storage/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <glib.h>

#include <memory>
#include <random>

using namespace vantrel;

namespace {

// Times the building of the suggestion list against filled stores. world() makes one World on
// first use and each benchmark reads that same one, so filling it stays outside the timed loops
// and the texts meet the same data. World creates its folder, settings and stores, then fills
// tabs, bookmarks and history with titles and addresses drawn from one random generator.
// buildSuggestions() hands the stores over as sources and rebuilds the list in each round.
constexpr size_t tabCount = 500;
constexpr size_t bookmarkCount = 1000;
constexpr size_t historyCount = 10000;

const char* const sites[] = { "www.lemonde.fr", "fr.wikipedia.org", "github.com", "news.ycombinator.com", "www.youtube.com",
    "developer.mozilla.org", "www.leboncoin.fr", "stackoverflow.com" };
const char* const words[] = { "Éditions", "météo", "recherche", "données", "déjà-vu", "Noël", "café", "architecture",
    "navigateur", "bibliothèque", "über", "guide", "forêt", "économie", "Zürich", "wiki" };

struct World {
    std::string folder;
    std::unique_ptr<Defaults> defaults;
    FixedAppearance appearance { false };
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<BrowserStore> browser;
    std::unique_ptr<BookmarkStore> bookmarks;
    std::unique_ptr<HistoryStore> history;
    // The fixed seed repeats the same picks from run to run, which keeps timings comparable. The
    // draws share one sequence, so an added or removed pick() changes the data made after it.
    std::mt19937 random { 7 };

    // Gives 0 to count - 1. The count must not be zero, since the remainder would then be
    // undefined.
    size_t pick(size_t count) { return static_cast<size_t>(random() % count); }
    std::string title()
    {
        std::string text;
        // Whole words are added until the text has 36 bytes or more. Accented letters count as
        // two, so "météo" adds seven.
        while (text.size() < 36) {
            if (!text.empty())
                text += ' ';
            text += words[pick(std::size(words))];
        }
        return text;
    }
    Url address(size_t index)
    {
        // The index is part of the path (42 gives /articles/100042/), so addresses made in one
        // loop differ even when the site and the page number repeat.
        return *Url::parse(std::string("https://") + sites[pick(std::size(sites))] + "/articles/" + std::to_string(100000 + index)
            + "/page-" + std::to_string(pick(1000)));
    }

    World()
    {
        char* made = g_dir_make_tmp("vantrel-bench-XXXXXX", nullptr);
        folder = made;
        g_free(made);
        // The order follows what each object is built from: the settings take the defaults, and
        // the browser store takes the settings.
        defaults = std::make_unique<Defaults>(joinPath(folder, "preferences.json"));
        settings = std::make_unique<SettingsStore>(*defaults, appearance);
        browser = std::make_unique<BrowserStore>(BrowserStore::Dependencies { folder, *settings });
        bookmarks = std::make_unique<BookmarkStore>(BookmarkStore::Dependencies { folder, nullptr });
        history = std::make_unique<HistoryStore>(HistoryStore::Dependencies { folder });

        BrowserStore::Tabs tabs;
        for (size_t index = 0; index < tabCount; ++index) {
            auto tab = BrowserTab::create({ .url = address(index), .title = title() });
            tab->store = browser->weakHandle();
            tabs.push_back(tab);
        }
        browser->setCurrentTabs(tabs);

        std::vector<Bookmark> marks;
        for (size_t index = 0; index < bookmarkCount; ++index)
            marks.push_back({ Uuid::random(), title(), address(index), "Vantrel", "Vantrel" });
        bookmarks->setItems(marks);

        std::vector<HistoryEntry> entries;
        Date date = Date(std::chrono::seconds(1767225600));
        // Entries run from newest to oldest, one minute apart, so the last lies 9,999 minutes
        // (almost seven days) before the first. The fixed date keeps the data independent of the
        // clock.
        for (size_t index = 0; index < historyCount; ++index)
            entries.push_back({ Uuid::random(), address(index), title(), date - std::chrono::minutes(index) });
        history->entries.set(entries);
    }
    ~World()
    {
        history.reset();
        bookmarks.reset();
        browser.reset();
        removeRecursively(folder);
    }
};

World& world()
{
    static World* shared = new World();
    return *shared;
}

void buildSuggestions(benchmark::State& state, const char* text)
{
    auto& shared = world();
    CommandBarSources sources { *shared.browser, *shared.settings, shared.bookmarks.get(), shared.history.get() };
    for (auto _ : state) {
        // The list is freed at the end of each round, so that cost is measured too.
        auto list = commandBarSuggestions(sources, true, text);
        benchmark::DoNotOptimize(list);
    }
}

}

// "wiki" is one of the title words and also part of a site's host, so both titles and addresses
// can match.
BENCHMARK_CAPTURE(buildSuggestions, matchingEverywhere, "wiki")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(buildSuggestions, matchingNothing, "zqxj")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(buildSuggestions, question, "ma ville natale")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(buildSuggestions, emptyText, "")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
