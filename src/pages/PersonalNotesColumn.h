// The right-hand column of the Notebook page: the user's own notes as a
// list, or the editor of the selected one. The selection belongs to the
// Notebook page. Editing changes only the edited field of the stored note.
#pragma once

#include "platform/Observable.h"
#include "platform/Uuid.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/textview.h>

#include <optional>

namespace vantrel {

struct PageEnvironment;

class PersonalNotesColumn : public Gtk::Box {
public:
    static constexpr int width = 300;

    PersonalNotesColumn(PageEnvironment& environment, Observable<std::optional<Uuid>>& selected);

    bool showsEditor() const { return m_editorID.has_value(); }
    Gtk::Entry* titleField() { return m_title; }
    Gtk::TextView* bodyField() { return m_body; }
    Gtk::Box& list() { return *m_list; }

    void addNote();
    void goBack();
    void deleteOpenNote();

private:
    void refresh();
    void showList();
    void showEditor(const Uuid& id);
    // Sets the title or the body of the stored note, nothing else.
    void titleEdited();
    void bodyEdited();

    PageEnvironment& m_environment;
    Observable<std::optional<Uuid>>& m_selected;
    Gtk::Box* m_content = nullptr;
    Gtk::Box* m_list = nullptr;
    Gtk::Entry* m_title = nullptr;
    Gtk::TextView* m_body = nullptr;
    std::optional<Uuid> m_editorID;
    bool m_loading = false;
};

}
