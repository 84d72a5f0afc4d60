// The Notebook page beside long kept passages: the whole program as it
// starts, its Notebook holding 200 short passages, alone (variant 0), with
// one passage of 20,000 characters in words (1), or with one of 20,000
// characters without a space (2); or 10,000 short passages with both long
// ones (3). Each iteration opens the page in full, as its library section's
// button does, until every keep is in its list and a frame shows it, then
// types one letter into "Filtrer…" until a frame shows the filtered cards,
// then closes the page. The iteration time is the longest turn of
// the main loop over all that (how long the window stopped answering);
// "open_ms" and "filter_ms" give the longest turn of each step.
//
// Run under a display, for instance:
//     scripts/with-display.sh build/bench/notebook_long_passages
#include "BenchProgram.h"
#include "browser/BrowserStore.h"
#include "library/NotebookStore.h"
#include "pages/NotebookView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

void fillNotebook(int variant)
{
    auto start = std::chrono::system_clock::now();
    std::vector<KeepItem> keeps;
    int shortOnes = variant == 3 ? 10000 : 200;
    for (int i = 0; i < shortOnes; ++i) {
        keeps.push_back({ Uuid::random(), "Un passage gardé de la page " + std::to_string(i) + ", assez long pour tenir sur deux lignes de la carte.",
            Url::parse("https://read" + std::to_string(i % 20) + ".test/"), "Lecture", Date(start - std::chrono::hours(i + 1)), "", "ice" });
    }
    if (variant == 1 || variant == 3) {
        std::string sentences;
        while (sentences.size() < 20000)
            sentences += "Un long passage gardé tel quel, mot après mot. ";
        keeps.insert(keeps.begin(), { Uuid::random(), sentences, Url::parse("https://long.test/"), "Long", Date(start), "", "ice" });
    }
    if (variant == 2 || variant == 3) {
        keeps.insert(keeps.begin(), { Uuid::random(), std::string(20000, 'x'), Url::parse("https://mot.test/"), "Mot", Date(start), "", "ice" });
    }
    NotebookStore::shared().keeps.set(std::move(keeps));
}

WholeProgram& program()
{
    return settledWholeProgram(1280, 860);
}

void NotebookBesideLongPassages(benchmark::State& state)
{
    WholeProgram& shown = program();
    fillNotebook(static_cast<int>(state.range(0)));
    size_t cards = NotebookStore::shared().keeps.get().size();
    double opening = 0;
    double filtering = 0;
    for (auto _ : state) {
        NotebookView* view = nullptr;
        PaintedFrames opened(*shown.window);
        int framesBefore = -1;
        double shownAt = timedStep([] { BrowserStore::shared().showInternalPage(InternalPage::notebook); });
        double open = 0;
        bool openedInTime = iterate([&] {
            if (!view)
                view = findShown<NotebookView>(GTK_WIDGET(shown.window->gobj()));
            bool listed = view && view->shownKeeps().size() == cards && !view->buildsCards();
            if (listed && framesBefore < 0)
                framesBefore = opened.count();
            return listed && opened.count() >= framesBefore + 2;
        }, 600, &open);
        if (!openedInTime) {
            state.SkipWithError("the Notebook never showed");
            return;
        }
        open = std::max(open, shownAt);
        PaintedFrames filtered(*shown.window);
        // Typed as one key: one change of the field.
        double key = timedStep([&] {
            int end = 0;
            view->filterField().insert_text("p", 1, end);
        });
        double filter = 0;
        if (!iterate([&] { return filtered.count() >= 2; }, 600, &filter)) {
            state.SkipWithError("the filter never answered");
            return;
        }
        filter = std::max(filter, key);
        state.SetIterationTime(std::max(open, filter));
        opening = std::max(opening, open);
        filtering = std::max(filtering, filter);
        view->filterField().set_text("");
        if (auto tab = BrowserStore::shared().activeTab())
            BrowserStore::shared().removeTab(tab);
        iterate([&] { return findShown<NotebookView>(GTK_WIDGET(shown.window->gobj())) == nullptr; }, 30);
    }
    state.counters["open_ms"] = opening * 1000;
    state.counters["filter_ms"] = filtering * 1000;
}

}

BENCHMARK(NotebookBesideLongPassages)->ArgName("variant")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return runWholeProgramBenchmarks(argc, argv);
}
