// The Notebook page: the kept passages grouped by site (the site of the
// newest keep first) with a filter, and the personal notes beside them.
// Follows NotebookStore::keeps; a card lives as long as its keep's place in
// the list does, so typing in its note never rebuilds it. The first
// screenful of cards is made at once and the rest in short slices on idle
// turns of the main loop, so that the window answers while hundreds are made.
#pragma once

#include "platform/Observable.h"
#include "library/KeepGroup.h"
#include "platform/Uuid.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <sigc++/connection.h>

#include <chrono>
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
    // The cards made at once when the page opens or the keeps change.
    static constexpr size_t firstCards = 6;

    explicit NotebookView(PageEnvironment& environment);
    ~NotebookView() override;

    Gtk::Entry& filterField() { return *m_filter; }
    PersonalNotesColumn& notesColumn() { return *m_notes; }
    Observable<std::optional<Uuid>>& selectedNote() { return m_selectedNote; }
    // The shown group names, in order, and the shown cards.
    std::vector<std::string> shownGroups() const;
    std::vector<KeepCard*> shownCards() const;
    bool showsEmptyHint() const { return m_emptyHint != nullptr; }
    // Whether cards of the keeps are still to be made on later turns.
    bool buildsCards() const { return m_buildSlice.connected(); }

private:
    void keepsChanged();
    void rebuild();
    // Makes the next cards in keep order, `count` at least and more while
    // `budget` lasts, and returns whether some are still to be made.
    bool buildCards(size_t count, std::chrono::milliseconds budget);
    // Shows the cards that pass the filter, and the groups that keep one.
    void applyFilter();
    // The same for the groups from `first` on, the groups before it left as
    // they show.
    void filterGroupsFrom(size_t first);

    struct BuiltGroup {
        std::string id;
        Gtk::Box* block = nullptr;
        std::vector<KeepCard*> cards;
    };

    PageEnvironment& m_environment;
    Observable<std::optional<Uuid>> m_selectedNote;
    Gtk::Entry* m_filter = nullptr;
    Gtk::Box* m_groups = nullptr;
    Gtk::Widget* m_emptyHint = nullptr;
    PersonalNotesColumn* m_notes = nullptr;
    std::vector<BuiltGroup> m_built;
    // The groups of the keeps as the cards being made stand, and the next
    // keep of them to make a card for.
    std::vector<KeepGroup> m_groupsToBuild;
    size_t m_nextGroup = 0;
    size_t m_nextItem = 0;
    sigc::connection m_buildSlice;
    std::vector<std::pair<std::string, std::vector<KeepCard*>>> m_shown;
    // Everything of the keeps but their notes: a note edit leaves it equal.
    std::string m_layoutKey;
};

}
