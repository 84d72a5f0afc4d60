// The library panel's opening on a large profile: the whole program as it
// starts (every part installed, one browser window), its library holding
// 100,000 visits, 500 bookmarks, a Logbook of 200 closed tabs and a Notebook
// of 40 notes and 200 kept passages, its sidebar 50 spaces of 20 tabs
// restored from the session file. Each iteration opens the panel with the
// command Ctrl+J runs, on the section shown last, and times it until the
// window has drawn the first frame that holds the panel (the iteration
// time); the time until the section has built all its rows and a frame shows
// them is reported beside ("filled_ms"). Then the panel closes again.
//
// "section:0" to "section:3" open on the Notebook, the Logbook, the history
// and the bookmarks.
//
// Run under a display, for instance:
//     scripts/with-display.sh build/bench/library_panel_open
#include "BenchProgram.h"
#include "browser/BrowserStore.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "pages/LibraryPanel.h"

#include <benchmark/benchmark.h>


#include <chrono>
#include <functional>
#include <string>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

std::string spacesJson()
{
    std::string json = "[";
    for (int space = 0; space < 50; ++space) {
        if (space)
            json += ',';
        json += R"({"id":")" + Uuid::random().text() + R"(","name":"Espace )" + std::to_string(space) + R"(","icon":"ill-maison","tabs":[)";
        for (int tab = 0; tab < 20; ++tab) {
            if (tab)
                json += ',';
            json += R"({"url":"https://site)" + std::to_string(space) + "-" + std::to_string(tab) + R"(.test/page","title":"Onglet )"
                + std::to_string(tab) + R"(","expanded":true,"children":[]})";
        }
        json += "]}";
    }
    return json + "]";
}

void fillLibrary()
{
    const std::string words[] = { "Recette", "météo", "Archives", "données", "voyage", "Forêt", "économie", "navigateur" };
    auto start = std::chrono::system_clock::now();
    std::vector<HistoryEntry> visits;
    visits.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        visits.push_back({ Uuid::random(), *Url::parse("https://www.site" + std::to_string(i % 700) + ".test/article/" + std::to_string(i)),
            words[i % 8] + " " + words[(i / 8) % 8] + " n° " + std::to_string(i), Date(start - std::chrono::minutes(3 * i)) });
    }
    HistoryStore::shared().entries.set(std::move(visits));
    std::vector<Bookmark> bookmarks;
    for (int i = 0; i < 500; ++i) {
        bookmarks.push_back({ Uuid::random(), words[i % 8] + " " + std::to_string(i), *Url::parse("https://docs" + std::to_string(i % 90) + ".test/p/" + std::to_string(i)),
            i % 3 ? "" : "Travail", "Vantrel" });
    }
    BookmarkStore::shared().items.set(std::move(bookmarks));
    std::vector<LogbookEntry> closed;
    for (int i = 0; i < 200; ++i) {
        closed.push_back({ Uuid::random(), "Onglet fermé " + std::to_string(i), Url::parse("https://closed" + std::to_string(i % 30) + ".test/"),
            Date(start - std::chrono::minutes(7 * i)), {} });
    }
    LogbookStore::shared().entries.set(std::move(closed));
    std::vector<PersonalNote> notes;
    for (int i = 0; i < 40; ++i)
        notes.push_back({ Uuid::random(), "Note " + std::to_string(i), words[i % 8] + " et " + words[(i + 3) % 8] + ", à relire.", Date(start) });
    std::vector<KeepItem> keeps;
    for (int i = 0; i < 200; ++i) {
        keeps.push_back({ Uuid::random(), "Un passage gardé de la page " + std::to_string(i) + ", assez long pour tenir sur deux lignes du panneau.",
            Url::parse("https://read" + std::to_string(i % 20) + ".test/"), "Lecture", Date(start - std::chrono::hours(i)), "", "ice" });
    }
    NotebookStore::shared().notes.set(std::move(notes));
    NotebookStore::shared().keeps.set(std::move(keeps));
}

WholeProgram& program()
{
    return settledWholeProgram(1280, 860, fillLibrary);
}

LibraryPanel* shownPanel(WholeProgram& shown)
{
    return shown.window->view() ? dynamic_cast<LibraryPanel*>(shown.window->view()->sidePanel()) : nullptr;
}

// Opens the panel as Ctrl+J does and answers the seconds to its first frame
// and to the frame that shows its section filled, or none when it never came.
std::optional<std::pair<double, double>> openPanel(WholeProgram& shown)
{
    std::optional<std::chrono::steady_clock::time_point> firstFrame, filledFrame;
    PaintedFrames frames(*shown.window, [&] {
        LibraryPanel* panel = shownPanel(shown);
        if (!panel || !panel->get_mapped())
            return;
        auto at = std::chrono::steady_clock::now();
        if (!firstFrame)
            firstFrame = at;
        if (!filledFrame && panel->sectionFilled())
            filledFrame = at;
    });
    auto start = std::chrono::steady_clock::now();
    shown.application->activate_action("library");
    if (!iterate([&] { return filledFrame.has_value(); }, 60))
        return std::nullopt;
    return std::pair { std::chrono::duration<double>(*firstFrame - start).count(), std::chrono::duration<double>(*filledFrame - start).count() };
}

void closePanel(WholeProgram& shown)
{
    shown.application->activate_action("library");
    iterate([&] { return shownPanel(shown) == nullptr; });
    // The window draws without the panel, then rests a moment.
    PaintedFrames after(*shown.window);
    iterate([&] { return after.count() >= 1; }, 5);
    auto rest = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    iterate([&] { return std::chrono::steady_clock::now() >= rest; });
}

void LibraryPanelOpens(benchmark::State& state)
{
    WholeProgram& shown = program();
    auto section = allLibrarySections[static_cast<size_t>(state.range(0))];
    // A first opening loads what every later one finds ready (styles,
    // pictures, fonts): it is not timed.
    BrowserStore::shared().lastLibrary = section;
    if (!openPanel(shown)) {
        state.SkipWithError("the panel did not show");
        return;
    }
    closePanel(shown);
    double filled = 0;
    for (auto _ : state) {
        BrowserStore::shared().lastLibrary = section;
        auto times = openPanel(shown);
        if (!times) {
            state.SkipWithError("the panel did not show");
            return;
        }
        state.SetIterationTime(times->first);
        filled += times->second;
        closePanel(shown);
    }
    state.counters["filled_ms"] = benchmark::Counter(filled * 1000 / static_cast<double>(state.iterations()));
}

}

BENCHMARK(LibraryPanelOpens)->ArgName("section")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    // The spaces are restored from the session file as at a real start.
    return runWholeProgramBenchmarks(argc, argv, [](const FreshFolders& folders) { writeAtomically(spacesJson(), folders.data() + "/workspaces.json"); });
}
