// The personal notes at the sizes people bring: the whole program as it
// starts, its Notebook holding 10,000 notes of a few lines.
//
// NotesOpen: each iteration opens the notes, on the Notebook page
// ("surface:0", as its library section's button does) or in the library
// panel ("surface:1", as Ctrl+J does), until a frame shows them and the
// notes list has everything it lists, then scrolls that list to its end
// until a frame shows its last note, then closes them. The iteration time
// is the longest turn of the main loop over all that (how long the window
// stopped answering); "open_ms" and "end_ms" give the longest turn of each
// step.
//
// NoteTyping: a note's body of 20,000 characters, in words ("body:0") or
// one unbroken word ("body:1"), open in the Notebook page's editor
// ("surface:0") or in the panel's inline editor ("surface:1"), among the
// 10,000 notes. Each iteration types ten letters into the body, one a
// turn, at its start, each until a frame shows it, then one letter into the
// title. The iteration time is the longest turn over all that; "save_ms"
// gives the longest turn of the 1.5 s that follow, when the store writes
// its files.
//
// Run under a display, for instance:
//     scripts/with-display.sh build/bench/personal_notes
#include "BenchProgram.h"
#include "browser/BrowserStore.h"
#include "library/NotebookStore.h"
#include "pages/InlineNoteEditor.h"
#include "pages/LibraryNotebook.h"
#include "pages/LibraryPanel.h"
#include "pages/NotebookView.h"
#include "pages/PersonalNotesColumn.h"

#include <benchmark/benchmark.h>

#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr size_t noteCount = 10000;

void fillNotes()
{
    const std::string words[] = { "Recette", "météo", "Archives", "données", "voyage", "Forêt", "économie", "navigateur" };
    auto start = std::chrono::system_clock::now();
    std::vector<PersonalNote> notes;
    notes.reserve(noteCount);
    for (size_t i = 0; i < noteCount; ++i) {
        notes.push_back({ Uuid::random(), "Note " + std::to_string(i) + " : " + words[i % 8],
            words[i % 8] + " et " + words[(i + 3) % 8] + ", à relire avant " + words[(i + 5) % 8] + ".\nDeuxième ligne.\nTroisième ligne.",
            Date(start - std::chrono::minutes(i)) });
    }
    NotebookStore::shared().notes.set(std::move(notes));
    NotebookStore::shared().keeps.set({});
}

WholeProgram& program()
{
    return settledWholeProgram(1280, 860);
}

GtkWidget* windowWidget(WholeProgram& shown)
{
    return GTK_WIDGET(shown.window->gobj());
}

LibraryPanel* shownPanel(WholeProgram& shown)
{
    return findShown<LibraryPanel>(windowWidget(shown));
}

// The notes' scrolled list: the column's own, or the panel Notebook's.
Gtk::ScrolledWindow* notesScroller(Gtk::Widget& root)
{
    if (auto* column = dynamic_cast<PersonalNotesColumn*>(&root))
        return &column->listScroller();
    auto* panel = dynamic_cast<LibraryPanel*>(&root);
    auto* section = panel ? dynamic_cast<LibraryNotebook*>(panel->sectionView()) : nullptr;
    return section ? &section->notesScroller() : nullptr;
}

// Opens the notes on `surface` and answers the widget that holds them once
// a frame shows them, or none.
Gtk::Widget* openNotes(WholeProgram& shown, int surface, double& longest)
{
    PaintedFrames frames(*shown.window);
    int framesBefore = -1;
    Gtk::Widget* notes = nullptr;
    if (surface == 0) {
        double called = timedStep([] { BrowserStore::shared().showInternalPage(InternalPage::notebook); });
        if (!iterate([&] {
                if (auto* view = findShown<NotebookView>(windowWidget(shown)); view && framesBefore < 0 && view->notesColumn().filled()) {
                    notes = &view->notesColumn();
                    framesBefore = frames.count();
                }
                return notes && frames.count() >= framesBefore + 2;
            }, 120, &longest))
            return nullptr;
        longest = std::max(longest, called);
        return notes;
    }
    BrowserStore::shared().lastLibrary = LibrarySection::notebook;
    double called = timedStep([&] { shown.application->activate_action("library"); });
    if (!iterate([&] {
            auto* panel = shownPanel(shown);
            if (panel && framesBefore < 0 && panel->sectionFilled()) {
                notes = panel;
                framesBefore = frames.count();
            }
            return notes && frames.count() >= framesBefore + 2;
        }, 120, &longest))
        return nullptr;
    longest = std::max(longest, called);
    return notes;
}

void closeNotes(WholeProgram& shown, int surface)
{
    if (surface == 0) {
        if (auto tab = BrowserStore::shared().activeTab())
            BrowserStore::shared().removeTab(tab);
        iterate([&] { return findShown<NotebookView>(windowWidget(shown)) == nullptr; }, 30);
    } else {
        shown.application->activate_action("library");
        iterate([&] { return shownPanel(shown) == nullptr; }, 30);
    }
    PaintedFrames after(*shown.window);
    iterate([&] { return after.count() >= 1; }, 5);
    auto rest = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    iterate([&] { return std::chrono::steady_clock::now() >= rest; });
}

// Scrolls to the end until three frames in a row show it there.
bool scrollToEnd(WholeProgram& shown, Gtk::ScrolledWindow& scroller, double& longest)
{
    PaintedFrames frames(*shown.window);
    auto adjustment = scroller.get_vadjustment();
    int atEnd = 0;
    int lastFrame = frames.count();
    return iterate([&] {
        double end = adjustment->get_upper() - adjustment->get_page_size();
        if (adjustment->get_value() < end - 0.5) {
            adjustment->set_value(end);
            atEnd = 0;
        } else if (frames.count() != lastFrame) {
            ++atEnd;
        }
        lastFrame = frames.count();
        return atEnd >= 3;
    }, 120, &longest);
}

void NotesOpen(benchmark::State& state)
{
    WholeProgram& shown = program();
    int surface = static_cast<int>(state.range(0));
    fillNotes();
    double opening = 0;
    double ending = 0;
    for (auto _ : state) {
        double open = 0;
        Gtk::Widget* notes = openNotes(shown, surface, open);
        if (!notes) {
            state.SkipWithError("the notes never showed");
            return;
        }
        Gtk::ScrolledWindow* scroller = notesScroller(*notes);
        double end = 0;
        if (!scroller || !scrollToEnd(shown, *scroller, end)) {
            state.SkipWithError("the notes never scrolled to their end");
            return;
        }
        state.SetIterationTime(std::max(open, end));
        opening = std::max(opening, open);
        ending = std::max(ending, end);
        closeNotes(shown, surface);
    }
    state.counters["open_ms"] = opening * 1000;
    state.counters["end_ms"] = ending * 1000;
}

// Inserts `text` at the start of the body, or at the end of the title, as a
// key typed there does, and turns the loop until a frame shows it.
bool typeAndShow(WholeProgram& shown, Gtk::TextView* body, Gtk::Entry* title, const std::string& text, double& longest)
{
    PaintedFrames frames(*shown.window);
    double turn = 0;
    if (body) {
        auto buffer = body->get_buffer();
        buffer->place_cursor(buffer->begin());
        turn = timedStep([&] { buffer->insert_at_cursor(text); });
    } else {
        turn = timedStep([&] {
            int position = title->get_text_length();
            title->insert_text(text, -1, position);
        });
    }
    double after = 0;
    bool drawn = iterate([&] { return frames.count() >= 1; }, 30, &after);
    longest = std::max({ longest, turn, after });
    return drawn;
}

void NoteTyping(benchmark::State& state)
{
    WholeProgram& shown = program();
    int surface = static_cast<int>(state.range(0));
    fillNotes();
    std::string body;
    if (state.range(1) == 0) {
        while (body.size() < 20000)
            body += "Une longue note écrite mot après mot, phrase après phrase. ";
    } else {
        body = std::string(20000, 'x');
    }
    double opening = 0;
    Gtk::Widget* notes = openNotes(shown, surface, opening);
    if (!notes) {
        state.SkipWithError("the notes never showed");
        return;
    }
    // A new note, open in the editor, given the long body as a paste would.
    Gtk::TextView* bodyField = nullptr;
    Gtk::Entry* titleField = nullptr;
    if (surface == 0) {
        auto& column = dynamic_cast<PersonalNotesColumn&>(*notes);
        column.addNote();
        iterate([&] { return column.showsEditor() && column.bodyField(); }, 30);
        bodyField = column.bodyField();
        titleField = column.titleField();
    } else {
        auto* section = dynamic_cast<LibraryNotebook*>(dynamic_cast<LibraryPanel&>(*notes).sectionView());
        if (!section) {
            state.SkipWithError("the panel shows no Notebook");
            return;
        }
        section->addNote();
        iterate([&] { return section->editor() != nullptr; }, 30);
        if (section->editor()) {
            bodyField = &section->editor()->bodyField();
            titleField = &section->editor()->titleField();
        }
    }
    if (!bodyField || !titleField) {
        state.SkipWithError("the editor never opened");
        return;
    }
    double pasting = 0;
    bodyField->get_buffer()->set_text(body);
    PaintedFrames pasted(*shown.window);
    iterate([&] { return pasted.count() >= 2; }, 60, &pasting);
    double typing = 0;
    double titling = 0;
    for (auto _ : state) {
        double longest = 0;
        for (int i = 0; i < 10; ++i) {
            if (!typeAndShow(shown, bodyField, nullptr, "a", longest)) {
                state.SkipWithError("a letter typed never showed");
                return;
            }
        }
        double title = 0;
        if (!typeAndShow(shown, nullptr, titleField, "t", title)) {
            state.SkipWithError("a letter typed never showed");
            return;
        }
        state.SetIterationTime(std::max(longest, title));
        typing = std::max(typing, longest);
        titling = std::max(titling, title);
    }
    // The store writes both files 0.8 s after the last key.
    double saving = 0;
    auto rest = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    iterate([&] { return std::chrono::steady_clock::now() >= rest; }, 30, &saving);
    state.counters["save_ms"] = saving * 1000;
    state.counters["paste_ms"] = pasting * 1000;
    state.counters["body_ms"] = typing * 1000;
    state.counters["title_ms"] = titling * 1000;
    closeNotes(shown, surface);
}

}

BENCHMARK(NotesOpen)->ArgName("surface")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(NoteTyping)->ArgNames({ "surface", "body" })->ArgsProduct({ { 0, 1 }, { 0, 1 } })->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return runWholeProgramBenchmarks(argc, argv);
}
