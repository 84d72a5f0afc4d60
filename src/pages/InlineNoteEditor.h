// The open note of the library panel's Notebook section: its title, its body
// (90 to 220 pt high, scrolling beyond) and the delete and "Terminé"
// buttons. Each edit writes only the edited field into the note as the store
// holds it now, so the Notebook page editing the same note meanwhile loses
// nothing.
#pragma once

#include "design/VnCard.h"
#include "platform/Uuid.h"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <functional>

namespace vantrel {

struct PageEnvironment;

class InlineNoteEditor : public VnCard {
public:
    static constexpr int minimumBodyHeight = 90;
    static constexpr int maximumBodyHeight = 220;

    // Starts from the stored note `id`; `onDone` ends the editing.
    InlineNoteEditor(PageEnvironment& environment, const Uuid& id, std::function<void()> onDone);

    const Uuid& noteID() const { return m_id; }
    Gtk::Entry& titleField() { return *m_title; }
    Gtk::TextView& bodyField() { return *m_body; }
    Gtk::ScrolledWindow& bodyScroller() { return *m_bodyScroller; }
    Gtk::Button& doneButton() { return *m_done; }
    Gtk::Button& deleteButton() { return *m_delete; }

private:
    void titleEdited();
    void bodyEdited();

    PageEnvironment& m_environment;
    Uuid m_id;
    std::function<void()> m_onDone;
    Gtk::Entry* m_title = nullptr;
    Gtk::TextView* m_body = nullptr;
    Gtk::ScrolledWindow* m_bodyScroller = nullptr;
    Gtk::Button* m_done = nullptr;
    Gtk::Button* m_delete = nullptr;
    bool m_loading = false;
};

}
