// The library panel on the largest library people bring: the whole program
// as it starts, its library holding 100,000 visits, 10,000 bookmarks, a
// Logbook at its ceiling and a Notebook of 10,000 kept passages. Some
// titles and passages are one unbroken word of 5,000 characters. For each
// section the panel opens (as Ctrl+J does), a search is typed into its
// field key by key and erased key by key, each key one change of the field, and the list is scrolled to its end; the
// iteration time is the longest main-loop turn over all of it, the time
// the window did not answer at most. The longest turn of each step is
// reported beside ("open_ms", "type_ms", "scroll_ms").
//
// "section:0" to "section:3" are the Notebook, the Logbook, the history and
// the bookmarks.
//
// Run under a display, for instance:
//     scripts/with-display.sh build/bench/library_panel_large
#include "BenchProgram.h"
#include "browser/BrowserStore.h"
#include "design/VnSearchField.h"
#include "library/BookmarkStore.h"
#include "library/HistoryStore.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "pages/LibraryPanel.h"

#include <benchmark/benchmark.h>

#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

void fillLibrary()
{
    const std::string words[] = { "Recette", "météo", "Archives", "données", "voyage", "Forêt", "économie", "navigateur" };
    const std::string longWord(5000, 'w');
    auto start = std::chrono::system_clock::now();
    std::vector<HistoryEntry> visits;
    visits.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        visits.push_back({ Uuid::random(), *Url::parse("https://www.site" + std::to_string(i % 700) + ".test/article/" + std::to_string(i)),
            i % 50 ? words[i % 8] + " " + words[(i / 8) % 8] + " n° " + std::to_string(i) : longWord, Date(start - std::chrono::minutes(3 * i)) });
    }
    HistoryStore::shared().entries.set(std::move(visits));
    std::vector<Bookmark> bookmarks;
    bookmarks.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        bookmarks.push_back({ Uuid::random(), i % 50 ? words[i % 8] + " " + std::to_string(i) : longWord,
            *Url::parse("https://docs" + std::to_string(i % 90) + ".test/p/" + std::to_string(i)), i % 3 ? "" : "Travail", "Vantrel" });
    }
    BookmarkStore::shared().items.set(std::move(bookmarks));
    std::vector<LogbookEntry> closed;
    for (int i = 0; i < 1500; ++i) {
        closed.push_back({ Uuid::random(), i % 50 ? "Onglet fermé " + std::to_string(i) : longWord, Url::parse("https://closed" + std::to_string(i % 30) + ".test/"),
            Date(start - std::chrono::minutes(7 * i)), {} });
    }
    LogbookStore::shared().entries.set(std::move(closed));
    std::vector<PersonalNote> notes;
    for (int i = 0; i < 40; ++i)
        notes.push_back({ Uuid::random(), "Note " + std::to_string(i), words[i % 8] + " et " + words[(i + 3) % 8] + ", à relire.", Date(start) });
    std::vector<KeepItem> keeps;
    keeps.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        keeps.push_back({ Uuid::random(),
            i % 50 ? "Un passage gardé de la page " + std::to_string(i) + ", " + words[i % 8] + ", assez long pour tenir sur deux lignes du panneau." : longWord,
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

// Turns the loop until `done`, then until the window has drawn a frame
// more; the longest turn, or none when it never came.
std::optional<double> longestUntil(WholeProgram& shown, const std::function<bool()>& done, double seconds = 60)
{
    double longest = 0;
    if (!iterate(done, seconds, &longest))
        return std::nullopt;
    PaintedFrames frames(*shown.window);
    double after = 0;
    if (!iterate([&] { return frames.count() >= 1; }, 10, &after))
        return std::nullopt;
    return std::max(longest, after);
}

Gtk::ScrolledWindow* scrollerOf(Gtk::Widget* widget)
{
    for (; widget; widget = widget->get_parent()) {
        if (auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(widget))
            return scroller;
    }
    return nullptr;
}

void LibraryPanelLarge(benchmark::State& state)
{
    WholeProgram& shown = program();
    auto section = allLibrarySections[static_cast<size_t>(state.range(0))];
    double open = 0, type = 0, scroll = 0;
    // A first opening loads what every later one finds ready (styles,
    // pictures, fonts): it is not timed.
    BrowserStore::shared().lastLibrary = section;
    shown.application->activate_action("library");
    auto firstStart = std::chrono::steady_clock::now();
    auto first = longestUntil(shown, [&] { return shownPanel(shown) && shownPanel(shown)->sectionFilled(); }, 600);
    if (!first) {
        state.SkipWithError("the panel did not show");
        return;
    }
    // What the first opening took to fill, and its longest turn.
    state.counters["first_fill_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstStart).count();
    state.counters["first_turn_ms"] = *first * 1000;
    std::fprintf(stderr, "section %d: first opening filled in %.1f s, longest turn %.0f ms\n", static_cast<int>(state.range(0)),
        state.counters["first_fill_s"].value, *first * 1000);
    shown.application->activate_action("library");
    iterate([&] { return shownPanel(shown) == nullptr; });
    for (auto _ : state) {
        BrowserStore::shared().lastLibrary = section;
        double shownAt = timedStep([&] { shown.application->activate_action("library"); });
        auto opened = longestUntil(shown, [&] { return shownPanel(shown) && shownPanel(shown)->sectionFilled(); }, 600);
        if (!opened) {
            state.SkipWithError("the panel did not show");
            return;
        }
        LibraryPanel* panel = shownPanel(shown);
        // A key at a time, as typed, each answered before the next; then
        // erased back to nothing, a key at a time.
        double typed = 0;
        std::string query;
        const std::string typedText = "économie 4";
        for (size_t at = 0; at < typedText.size();) {
            // One character, whatever its length in UTF-8, put at the end
            // as a key does: one change of the field.
            std::string character;
            do
                character += typedText[at++];
            while (at < typedText.size() && (static_cast<unsigned char>(typedText[at]) & 0xC0) == 0x80);
            query += character;
            double key = timedStep([&] {
                int end = panel->searchField().entry().get_text_length();
                panel->searchField().entry().insert_text(character, static_cast<int>(character.size()), end);
            });
            auto turn = longestUntil(shown, [&] { return panel->query() == std::string(panel->searchField().entry().get_text()) && panel->sectionFilled(); });
            if (!turn) {
                state.SkipWithError("the search never answered");
                return;
            }
            typed = std::max({ typed, key, *turn });
        }
        while (!query.empty()) {
            // One character, whatever its length in UTF-8, taken off the
            // end as Backspace does.
            while (!query.empty() && (static_cast<unsigned char>(query.back()) & 0xC0) == 0x80)
                query.pop_back();
            if (!query.empty())
                query.pop_back();
            double key = timedStep([&] {
                int end = panel->searchField().entry().get_text_length();
                panel->searchField().entry().delete_text(end - 1, end);
            });
            auto turn = longestUntil(shown, [&] { return panel->query() == query && panel->sectionFilled(); });
            if (!turn) {
                state.SkipWithError("the search never answered");
                return;
            }
            typed = std::max({ typed, key, *turn });
        }
        // To the end of the list, a screenful at a time.
        double scrolled = 0;
        auto* scroller = scrollerOf(panel->sectionView());
        if (scroller) {
            auto adjustment = scroller->get_vadjustment();
            while (adjustment->get_value() + adjustment->get_page_size() < adjustment->get_upper() - 1) {
                adjustment->set_value(adjustment->get_value() + adjustment->get_page_size());
                PaintedFrames frames(*shown.window);
                double turn = 0;
                if (!iterate([&] { return frames.count() >= 1; }, 10, &turn)) {
                    state.SkipWithError("the list never scrolled");
                    return;
                }
                scrolled = std::max(scrolled, turn);
            }
        }
        shown.application->activate_action("library");
        iterate([&] { return shownPanel(shown) == nullptr; });
        auto rest = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        iterate([&] { return std::chrono::steady_clock::now() >= rest; });

        state.SetIterationTime(std::max({ shownAt, *opened, typed, scrolled }));
        open = std::max({ open, shownAt, *opened });
        type = std::max(type, typed);
        scroll = std::max(scroll, scrolled);
    }
    state.counters["open_ms"] = open * 1000;
    state.counters["type_ms"] = type * 1000;
    state.counters["scroll_ms"] = scroll * 1000;
}

}

BENCHMARK(LibraryPanelLarge)->ArgName("section")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return runWholeProgramBenchmarks(argc, argv);
}
