// The library panel's Notebook section: the personal notes (one of them
// open in an InlineNoteEditor at a time) above the kept passages, both
// filtered by the panel's search text. Follows the NotebookStore; a store
// change, a new note or another note opened updates it on the next idle
// turn. The notes are a list model in a scroll view of their own, at most
// a screenful high, whose rows are made for the notes on screen only, so
// that ten thousand notes open at once; typing in the open editor rebinds
// no row. The kept passages show their first screenful at once and fill
// below it after the frame that shows it.
#pragma once

#include "pages/NoteRows.h"
#include "pages/ProgressiveFill.h"
#include "platform/Uuid.h"

#include <gtkmm/box.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct PageEnvironment;
class InlineNoteEditor;
class LibraryKeep;

class LibraryNotebook : public Gtk::Box {
public:
    // The notes' scroll view shows at most this height, and its notes'
    // natural height below it.
    static constexpr int maximumNotesHeight = 480;

    LibraryNotebook(PageEnvironment& environment, const std::string& query);
    ~LibraryNotebook() override;

    const std::string& query() const { return m_query; }
    void setQuery(const std::string& query);
    const std::optional<Uuid>& editing() const { return m_editing; }

    void addNote();
    void openNote(const Uuid& id);
    void closeEditor();

    // What is shown now: the note rows' ids in order, the open editor, the
    // keep cards, and which of the empty state or the hint shows.
    std::vector<Uuid> shownNotes() const { return m_shownNotes; }
    InlineNoteEditor* editor() const { return m_editor.get(); }
    std::vector<LibraryKeep*> keeps() const { return m_keeps; }
    bool showsEmptyState() const { return m_emptyState; }
    bool showsHint() const { return m_hint; }
    Gtk::ListView& notesList() { return *m_notesList; }
    Gtk::ScrolledWindow& notesScroller() { return *m_notesScroller; }
    // Whether every card is built.
    bool filled() const { return m_fill.done() && m_noteItems.filled(); }
    // Applies a pending change and builds every card at once (tests; the
    // idle turn then does nothing).
    void refreshNow();
    // The cards built at once when the column is shown: a screenful in the
    // tallest window.
    static constexpr size_t firstPieces = 12;

private:
    enum class Fill { atOnce, screenfulFirst };
    void scheduleRefresh();
    bool idleRefresh();
    void refresh(Fill fill);
    void refreshNotes();
    // Scrolls the notes so that the open editor shows whole, or its top.
    void revealEditor();
    void refreshKeeps(Fill fill);
    std::string keepsKey() const;
    // Drops the note that was open when the user leaves it empty.
    void leaveNote(const std::optional<Uuid>& next);
    // Makes the rows of these notes bind again (a note opened or closed).
    void rebind(const std::optional<Uuid>& id);

    PageEnvironment& m_environment;
    std::string m_query;
    std::optional<Uuid> m_editing;
    std::string m_shownKeepsKey;
    bool m_keepsShown = false;
    bool m_refreshScheduled = false;
    bool m_focusEditor = false;
    // The note whose editor closed with the keyboard in it: its card takes
    // the keyboard once it shows.
    std::optional<Uuid> m_focusCard;
    // The note just opened, brought into sight once its row shows.
    std::optional<Uuid> m_revealEditor;
    Gtk::ScrolledWindow* m_notesScroller = nullptr;
    Gtk::ListView* m_notesList = nullptr;
    NoteItems m_noteItems { *this };
    Gtk::Widget* m_keepsTitle = nullptr;
    Gtk::Box* m_keepBox = nullptr;
    std::vector<Uuid> m_shownNotes;
    // The open note's editor, made when it opens and placed in its row
    // whenever that row is on screen.
    std::unique_ptr<InlineNoteEditor> m_editor;
    std::vector<LibraryKeep*> m_keeps;
    bool m_emptyState = false;
    bool m_hint = false;
    ProgressiveFill m_fill { *this };
};

}
