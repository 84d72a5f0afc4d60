// What the extension runtime's tab sync costs on each 0.8 s tick with one
// extension loaded: over 500 tabs, when nothing changed and when one tab
// navigated. Aim: under 0.5 ms a tick.
#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "extensions/ExtensionTabSync.h"
#include "extensions/ZelthExtTab.h"
#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <benchmark/benchmark.h>

#include <glib.h>

namespace vantrel {
namespace {

constexpr int tabCount = 500;

// Every callback only adds to one counter, so the listener itself weighs next to nothing in the
// measured time.
struct CountingListener final : ExtensionTabListener {
    int events { 0 };
    void tabOpened(ZelthExtTab&) override { ++events; }
    void tabClosed(ZelthExtTab&, bool) override { ++events; }
    void tabPropertiesChanged(ZelthExtTab&, unsigned) override { ++events; }
    void tabActivated(ZelthExtTab&, ZelthExtTab*) override { ++events; }
};

struct Fixture {
    Fixture()
        : folder(makeFolder())
        , defaults(joinPath(folder, "preferences.json"))
        , settings(defaults, appearance)
        , store(BrowserStore::Dependencies { folder, settings })
    {
        BrowserStore::Tabs tabs;
        for (int index = 0; index < tabCount; ++index) {
            tabs.push_back(BrowserTab::create({ .url = Url::parse("https://site" + std::to_string(index) + ".example.com/articles/2026/page?id="
                                                       + std::to_string(index)),
                .title = "Page " + std::to_string(index) }));
        }
        store.setCurrentTabs(tabs);
        store.selectedID.set(tabs.front()->id);
        sync.presentTabsForLoad();
        sync.setExtensionsLoaded(true);
        // This first sync runs while the fixture is built, so the timed ones start from tabs
        // already presented.
        sync.syncTabs();
    }
    ~Fixture()
    {
        // The order matters: cancel the pending save, let the disk queue finish, then delete the
        // folder. Otherwise a late write could reach the folder during or after its removal. The
        // members are still alive here.
        store.sessionSaver.cancel();
        SerialQueue::disk().drain();
        removeRecursively(folder);
    }

    // Static because it runs in the initializer list, before any member exists.
    static std::string makeFolder()
    {
        gchar* path = g_dir_make_tmp("vantrel-bench-XXXXXX", nullptr);
        std::string result(path);
        g_free(path);
        return result;
    }

    // Members are built in this order, whatever the initializer list says: `settings` needs
    // `defaults` and `appearance`, `store` needs `settings`, and `sync` needs `store` and
    // `listener`. Destruction goes the other way, so `sync` goes first.
    std::string folder;
    Defaults defaults;
    FixedAppearance appearance { false };
    SettingsStore settings;
    BrowserStore store;
    CountingListener listener;
    ExtensionTabSync sync { store, listener };
};

void syncTabsUnchanged(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
        fixture.sync.syncTabs();
    state.counters["tabs"] = static_cast<double>(fixture.sync.presentedTabs().size());
}
BENCHMARK(syncTabsUnchanged)->Unit(benchmark::kMicrosecond);

void syncTabsAfterOneNavigation(benchmark::State& state)
{
    Fixture fixture;
    auto tabs = fixture.store.currentTabs();
    int step = 0;
    for (auto _ : state) {
        // Changing the address is left out of the timing, along with whatever work the change sets
        // off at once.
        state.PauseTiming();
        // The tabs take turns, and the step in the address makes each change a real one: tab 0
        // gets /0 at step 0, then /500 at step 500.
        tabs[step % tabCount]->url.set(Url::parse("https://moved.example.com/" + std::to_string(step)));
        ++step;
        state.ResumeTiming();
        fixture.sync.syncTabs();
    }
    // The counter is not reset after the fixture is built, so it includes any events reported
    // during setup.
    state.counters["events"] = static_cast<double>(fixture.listener.events);
}
BENCHMARK(syncTabsAfterOneNavigation)->Unit(benchmark::kMicrosecond);

}
}

BENCHMARK_MAIN();
