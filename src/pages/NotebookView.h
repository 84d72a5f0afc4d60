// The Notebook page: the kept passages grouped by site (the site of the
// newest keep first) with a filter, and the personal notes beside them.
// Follows NotebookStore::keeps; a card lives as long as its keep's place in
// the list does, so typing in its note never rebuilds it.
#pragma once

#include "platform/Observable.h"
#include "platform/Uuid.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct PageEnvironment;
class KeepCard;
class PersonalNotesColumn;

class NotebookView : public Gtk::Box {
public:
    explicit NotebookView(PageEnvironment& environment);

    Gtk::Entry& filterField() { return *m_filter; }
    PersonalNotesColumn& notesColumn() { return *m_notes; }
    Observable<std::optional<Uuid>>& selectedNote() { return m_selectedNote; }
    // The shown group names, in order, and the shown cards.
    std::vector<std::string> shownGroups() const;
    std::vector<KeepCard*> shownCards() const;
    bool showsEmptyHint() const { return m_emptyHint != nullptr; }

private:
    void keepsChanged();
    void rebuild();
    // Shows the cards that pass the filter, and the groups that keep one.
    void applyFilter();

    struct BuiltGroup {
        std::string id;
        Gtk::Widget* block = nullptr;
        std::vector<KeepCard*> cards;
    };

    PageEnvironment& m_environment;
    Observable<std::optional<Uuid>> m_selectedNote;
    Gtk::Entry* m_filter = nullptr;
    Gtk::Box* m_groups = nullptr;
    Gtk::Widget* m_emptyHint = nullptr;
    PersonalNotesColumn* m_notes = nullptr;
    std::vector<BuiltGroup> m_built;
    std::vector<std::pair<std::string, std::vector<KeepCard*>>> m_shown;
    // Everything of the keeps but their notes: a note edit leaves it equal.
    std::string m_layoutKey;
};

}
