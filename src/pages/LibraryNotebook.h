// The library panel's Notebook section: the personal notes (one of them
// open in an InlineNoteEditor at a time) above the kept passages, both
// filtered by the panel's search text. Follows the NotebookStore; a store
// change, a new note or another note opened rebuilds on the next idle turn
// and only when what is shown changes, so typing in the open editor never
// rebuilds it. Coming on screen or given a new search text, it shows its
// first screenful at once and fills below it after the frame that shows it;
// a change from the store or the editor rebuilds every card at once, so
// that the column keeps its place.
#pragma once

#include "pages/ProgressiveFill.h"
#include "platform/Uuid.h"

#include <gtkmm/box.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct PageEnvironment;
class InlineNoteEditor;
class LibraryKeep;

class LibraryNotebook : public Gtk::Box {
public:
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
    InlineNoteEditor* editor() const { return m_editor; }
    std::vector<LibraryKeep*> keeps() const { return m_keeps; }
    bool showsEmptyState() const { return m_emptyState; }
    bool showsHint() const { return m_hint; }
    // Whether every card is built.
    bool filled() const { return m_fill.done(); }
    // Applies a pending change and builds every card at once (tests; the
    // idle turn then does nothing).
    void refreshNow() { refresh(Fill::atOnce); }
    // The cards built at once when the column is shown: a screenful in the
    // tallest window.
    static constexpr size_t firstPieces = 12;

private:
    enum class Fill { atOnce, screenfulFirst };
    void scheduleRefresh();
    bool idleRefresh();
    void refresh(Fill fill);
    std::string layoutKey() const;
    // Drops the note that was open when the user leaves it empty.
    void leaveNote(const std::optional<Uuid>& next);
    Gtk::Widget* noteCard(const Uuid& id, const std::string& title, const std::string& body);

    PageEnvironment& m_environment;
    std::string m_query;
    std::optional<Uuid> m_editing;
    std::string m_shownKey;
    bool m_refreshScheduled = false;
    bool m_focusEditor = false;
    Gtk::Box* m_notes = nullptr;
    Gtk::Widget* m_keepsTitle = nullptr;
    Gtk::Box* m_keepBox = nullptr;
    std::vector<Uuid> m_shownNotes;
    InlineNoteEditor* m_editor = nullptr;
    std::vector<LibraryKeep*> m_keeps;
    bool m_emptyState = false;
    bool m_hint = false;
    ProgressiveFill m_fill { *this };
};

}
