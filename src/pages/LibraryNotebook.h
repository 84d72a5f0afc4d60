// The library panel's Notebook section: the personal notes (one of them
// open in an InlineNoteEditor at a time) above the kept passages, both
// filtered by the panel's search text. Follows the NotebookStore; a store
// change, a new note or another note opened updates it on the next idle
// turn. The section scrolls itself: it is a list view whose first line
// holds the notes and the title over the keeps, then one line per keep that
// passes the filter, so that only the cards on screen and near it are made,
// whatever the number of keeps; the list gets its first lines at once and
// the others a few at a time on idle turns. The notes are a list model in a
// scroll view of their own inside the first line, at most a screenful high,
// whose rows are made for the notes on screen only, so that ten thousand
// notes open at once; typing in the open editor rebinds no row.
#pragma once

#include "pages/LineFeed.h"
#include "pages/NoteRows.h"
#include "pages/NotebookLine.h"
#include "platform/Uuid.h"
#include "storage/Records.h"

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel {

struct PageEnvironment;
class InlineNoteEditor;
class LibraryKeep;
class LibraryNotebookLine;

class LibraryNotebook : public Gtk::ScrolledWindow {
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
    // keeps that pass the filter in store order, and which of the empty
    // state or the hint shows.
    std::vector<Uuid> shownNotes() const { return m_shownNotes; }
    InlineNoteEditor* editor() const { return m_editor.get(); }
    std::vector<Uuid> shownKeeps() const { return m_shownKeeps; }
    // The cards made for shown keeps, in store order: those on screen and
    // near it.
    std::vector<LibraryKeep*> keeps() const;
    bool showsEmptyState() const { return m_emptyState; }
    bool showsHint() const { return m_hint; }
    Gtk::ListView& notesList() { return *m_notesList; }
    Gtk::ScrolledWindow& notesScroller() { return *m_notesScroller; }
    Gtk::ListView& keepsList() { return *m_list; }
    // Whether the lists hold every shown note and keep.
    bool filled() const { return !m_feed.feeding() && m_noteItems.filled(); }
    // Applies a pending change and hands the lists every line at once
    // (tests; the idle turn then does nothing).
    void refreshNow();

private:
    enum class Fill { keepPlace, screenfulFirst };
    void scheduleRefresh();
    bool idleRefresh();
    void refresh(Fill fill);
    void refreshNotes();
    // Scrolls the notes so that the open editor shows whole, or its top.
    void revealEditor();
    void refreshKeeps(Fill fill);
    const KeepItem* storedKeep(const Uuid& id) const;
    void handOverLines(size_t from, size_t to);
    void spaceLastLine();
    void bindLine(LibraryNotebookLine& view, const Glib::RefPtr<Gtk::ListItem>& item);
    // Drops the note that was open when the user leaves it empty.
    void leaveNote(const std::optional<Uuid>& next);
    // Makes the rows of these notes bind again (a note opened or closed).
    void rebind(const std::optional<Uuid>& id);

    PageEnvironment& m_environment;
    std::string m_query;
    std::optional<Uuid> m_editing;
    bool m_refreshScheduled = false;
    bool m_focusEditor = false;
    // The note whose editor closed with the keyboard in it: its card takes
    // the keyboard once it shows.
    std::optional<Uuid> m_focusCard;
    // The note just opened, brought into sight once its row shows.
    std::optional<Uuid> m_revealEditor;
    // The list's first line: the notes' header and list, the title over the
    // keeps and the empty state or the hint. It belongs to the section, not
    // to the line that holds it.
    std::unique_ptr<Gtk::Box> m_top;
    Gtk::ScrolledWindow* m_notesScroller = nullptr;
    Gtk::ListView* m_notesList = nullptr;
    NoteItems m_noteItems { *this };
    Gtk::Widget* m_emptyStateView = nullptr;
    Gtk::Widget* m_hintView = nullptr;
    std::vector<Uuid> m_shownNotes;
    // The open note's editor, made when it opens and placed in its row
    // whenever that row is on screen.
    std::unique_ptr<InlineNoteEditor> m_editor;
    bool m_emptyState = false;
    bool m_hint = false;

    Gtk::ListView* m_list = nullptr;
    Glib::RefPtr<Gio::ListStore<NotebookLine>> m_lines;
    Glib::RefPtr<NotebookLine> m_topLine;
    // One line per stored keep, kept while the keep is there; the keeps as
    // they were when the lines were made, and where each stands in the store.
    std::unordered_map<Uuid, Glib::RefPtr<NotebookLine>> m_keepLines;
    std::vector<KeepItem> m_laidOut;
    std::unordered_map<Uuid, size_t> m_keepIndex;
    // The lines of the keeps that pass the filter; the list gets them a few
    // at a time.
    std::vector<Glib::RefPtr<NotebookLine>> m_shownLines;
    std::vector<Uuid> m_shownKeeps;
    LineFeed m_feed;
    std::vector<sigc::connection> m_factoryConnections;
    // The lines on screen, with their list items.
    std::map<LibraryNotebookLine*, Glib::RefPtr<Gtk::ListItem>> m_bound;
};

}
