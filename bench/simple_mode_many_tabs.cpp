// Entering the simple mode with a hundred pages: the whole program as it
// starts, its current context holding 100 top-level tabs with short titles
// (variant 0) or with every other title one unbroken word of 5,000
// characters (1), and a home page selected. Each iteration switches the
// mode on, as its setting does, until a frame shows the simple screen with
// a chip per page, then switches it off again until the browser window is
// back. The iteration time is the longest turn of the main loop while the
// mode comes on (how long the window stopped answering); "leave_ms" gives
// the longest turn while it goes.
//
// Run under a display, for instance:
//     scripts/with-display.sh build/bench/simple_mode_many_tabs
#include "BenchProgram.h"
#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "shell/RootView.h"
#include "simple/SimpleModeView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

void fillTabs(int variant)
{
    auto& store = BrowserStore::shared();
    for (const auto& tab : store.currentTabs())
        store.removeTab(tab);
    for (int index = 0; index < 99; ++index) {
        std::string title = variant == 1 && index % 2 ? std::string(5000, static_cast<char>('a' + index % 26)) : "Page numéro " + std::to_string(index);
        auto tab = BrowserTab::create({ .url = Url::parse("http://127.0.0.1:9/page" + std::to_string(index)), .title = title });
        tab->store = store.weakHandle();
        store.insertTab(nullptr, tab);
    }
    auto home = BrowserTab::create({ .internalPage = InternalPage::newTab });
    home->store = store.weakHandle();
    store.insertTab(nullptr, home);
    store.select(home);
}

WholeProgram& program()
{
    return settledWholeProgram(1280, 860);
}

void SimpleModeWithAHundredTabs(benchmark::State& state)
{
    WholeProgram& shown = program();
    fillTabs(static_cast<int>(state.range(0)));
    size_t pages = BrowserStore::shared().currentTabs().size();
    PaintedFrames calm(*shown.window);
    iterate([&] { return calm.count() >= 3; }, 30);
    double entering = 0;
    double leaving = 0;
    for (auto _ : state) {
        SimpleModeView* view = nullptr;
        PaintedFrames painted(*shown.window);
        int framesBefore = 0;
        SettingsStore::shared().simpleMode.set(true);
        double enter = 0;
        bool entered = iterate([&] {
            if (!view && (view = findShown<SimpleModeView>(GTK_WIDGET(shown.window->gobj()))) && view->chips().size() == pages)
                framesBefore = painted.count();
            return view && view->chips().size() == pages && painted.count() >= framesBefore + 2;
        }, 120, &enter);
        if (!entered) {
            state.SkipWithError("the simple mode never showed every page");
            return;
        }
        state.SetIterationTime(enter);
        entering = std::max(entering, enter);
        SettingsStore::shared().simpleMode.set(false);
        double leave = 0;
        if (!iterate([&] { return shown.window->root().screen() == RootScreen::browser && !findShown<SimpleModeView>(GTK_WIDGET(shown.window->gobj())); }, 120, &leave)) {
            state.SkipWithError("the browser window never came back");
            return;
        }
        leaving = std::max(leaving, leave);
        PaintedFrames rest(*shown.window);
        iterate([&] { return rest.count() >= 2; }, 30);
    }
    state.counters["enter_ms"] = entering * 1000;
    state.counters["leave_ms"] = leaving * 1000;
}

}

BENCHMARK(SimpleModeWithAHundredTabs)->ArgName("variant")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return runWholeProgramBenchmarks(argc, argv);
}
