// The right-hand column of the Notebook page: the user's own notes as a
// list, or the editor of the selected one. The selection belongs to the
// Notebook page. Editing changes only the edited field of the stored note.
// The list is a list model whose rows are made for the notes on screen
// only, so that ten thousand notes open at once; the editor's body scrolls
// within the column, whatever its length.
#pragma once

#include "pages/NoteRows.h"
#include "platform/Observable.h"
#include "platform/Uuid.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <optional>

namespace vantrel {

struct PageEnvironment;

class PersonalNotesColumn : public Gtk::Box {
public:
    // The width the Notebook page gives the column, its padding included.
    static constexpr int width = 300;
    static constexpr int padding = 16;

    PersonalNotesColumn(PageEnvironment& environment, Observable<std::optional<Uuid>>& selected);

    bool showsEditor() const { return m_editorID.has_value(); }
    Gtk::Entry* titleField() { return m_title; }
    Gtk::TextView* bodyField() { return m_body; }
    Gtk::ListView& list() { return *m_listView; }
    Gtk::ScrolledWindow& listScroller() { return *m_scroller; }
    Gtk::Button& addButton() { return *m_add; }
    Gtk::Button* backButton() { return m_back; }
    Gtk::Button* trashButton() { return m_trash; }
    // The notes the list holds, in order (it fills over a few turns).
    size_t listedNotes() const { return m_items.model()->get_n_items(); }
    bool filled() const { return m_items.filled(); }

    void addNote();
    void goBack();
    void deleteOpenNote();

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;

private:
    void refresh();
    void showList();
    void showEditor(const Uuid& id);
    // Sets the title or the body of the stored note, nothing else.
    void titleEdited();
    void bodyEdited();

    PageEnvironment& m_environment;
    Observable<std::optional<Uuid>>& m_selected;
    Gtk::Button* m_add = nullptr;
    Gtk::Box* m_listPage = nullptr;
    Gtk::ScrolledWindow* m_scroller = nullptr;
    Gtk::ListView* m_listView = nullptr;
    Gtk::Widget* m_emptyHint = nullptr;
    NoteItems m_items { *this };
    Gtk::Box* m_editor = nullptr;
    Gtk::Entry* m_title = nullptr;
    Gtk::TextView* m_body = nullptr;
    Gtk::Button* m_back = nullptr;
    Gtk::Button* m_trash = nullptr;
    std::optional<Uuid> m_editorID;
    std::optional<Uuid> m_leftNote;
    bool m_loading = false;
};

}
