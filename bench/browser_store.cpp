// The browser store's start-up from a large "workspaces.json" and the
// immediate session save of the same state (the quit path). Both should stay
// well under 20 ms: the start-up delays the first window, the save delays
// quitting and relaunching.
#include "browser/BrowserStore.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <glib.h>

#include <memory>
#include <string>

namespace vantrel {
namespace {

// Measures a browser store on a large saved session: starting from the file, saving at once, and
// encoding a snapshot in memory. Fixture writes the session from largeSession() into a fresh
// folder before a store is built on it. Each benchmark declares its own Fixture ahead of the
// store, so the store is destroyed first and the folder is removed last.
constexpr int spaceCount = 20;
constexpr int topLevelTabsPerSpace = 50;
// Every fifth top-level tab has two sub-tabs: 70 tabs per space, 1,400 in all.
constexpr int childrenEveryFifthTab = 2;

std::vector<SessionWorkspace> largeSession()
{
    std::vector<SessionWorkspace> spaces;
    for (int space = 0; space < spaceCount; ++space) {
        SessionWorkspace workspace { Uuid::random(), "Espace " + std::to_string(space), "ill-maison", std::nullopt, {} };
        // Only odd spaces get this tint, so the file mixes both kinds.
        if (space % 2)
            workspace.tint = "murel";
        for (int index = 0; index < topLevelTabsPerSpace; ++index) {
            std::string host = "site" + std::to_string(space) + "-" + std::to_string(index) + ".example.com";
            // The flag is false for indexes 0, 3, 6 and so on, 17 of the 50 tabs, so both values
            // occur in the file.
            SessionTab tab { Url::parse("https://" + host + "/articles/2026/some-long-path?ref=home&page=" + std::to_string(index)),
                "Une page assez longue pour ressembler à un vrai titre — " + host, std::nullopt, index % 3 != 0, {} };
            if (index % 5 == 0) {
                for (int child = 0; child < childrenEveryFifthTab; ++child)
                    tab.children.push_back({ Url::parse("https://" + host + "/child/" + std::to_string(child)), "Sous-page " + std::to_string(child),
                        std::nullopt, true, {} });
            }
            workspace.tabs.push_back(std::move(tab));
        }
        spaces.push_back(std::move(workspace));
    }
    return spaces;
}

struct Fixture {
    Fixture()
        : folder(makeFolder())
        , defaults(joinPath(folder, "preferences.json"))
        , settings(defaults, appearance)
    {
        writeAtomically(*encodeJSON(largeSession()), joinPath(folder, "workspaces.json"));
    }
    ~Fixture()
    {
        // Waits for the work queued on the shared disk queue, since a late write could otherwise
        // meet a folder that is being removed.
        SerialQueue::disk().drain();
        removeRecursively(folder);
    }

    static std::string makeFolder()
    {
        gchar* path = g_dir_make_tmp("vantrel-bench-XXXXXX", nullptr);
        std::string result(path);
        g_free(path);
        return result;
    }

    // The order of these members matters, as they are initialised in it: `defaults` needs a path
    // inside `folder`, and `settings` needs both `defaults` and `appearance`.
    std::string folder;
    Defaults defaults;
    FixedAppearance appearance { false };
    SettingsStore settings;
};

void startUpFromLargeSession(benchmark::State& state)
{
    Fixture fixture;
    size_t tabs = 0;
    for (auto _ : state) {
        // The store also dies at the end of the round, so its destruction is part of the measured
        // time.
        BrowserStore store({ fixture.folder, fixture.settings });
        tabs = store.allTabs().size();
        benchmark::DoNotOptimize(tabs);
    }
    state.counters["tabs"] = static_cast<double>(tabs);
    state.counters["bytes"] = static_cast<double>(readFile(joinPath(fixture.folder, "workspaces.json"))->size());
}
BENCHMARK(startUpFromLargeSession)->Unit(benchmark::kMillisecond);

void saveSessionNowOfLargeSession(benchmark::State& state)
{
    Fixture fixture;
    // Built once before the loop, so that loading stays out of the measure and each round saves
    // the same state.
    BrowserStore store({ fixture.folder, fixture.settings });
    for (auto _ : state)
        store.saveSessionNow();
    state.counters["tabs"] = static_cast<double>(store.allTabs().size());
}
BENCHMARK(saveSessionNowOfLargeSession)->Unit(benchmark::kMillisecond);

void sessionSnapshotAndEncodingOfLargeSession(benchmark::State& state)
{
    Fixture fixture;
    BrowserStore store({ fixture.folder, fixture.settings });
    for (auto _ : state) {
        // This loop calls no save, so its time set against the save benchmark's hints at how much
        // of a save is snapshot and encoding.
        auto bytes = encodeJSON(store.sessionSnapshot());
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(sessionSnapshotAndEncodingOfLargeSession)->Unit(benchmark::kMillisecond);

}
}

BENCHMARK_MAIN();
