// The Notebook page: the kept passages grouped by site (the site of the
// newest keep first) with a filter, and the personal notes beside them.
// Follows NotebookStore::keeps. The keeps column is a list view over one
// line per group header and per card, so that only the cards on screen and
// near it are made, whatever the number of keeps; the store holds every
// note, and a card shown anew shows the note as stored. The list gets its
// first lines at once and the next ones a few at a time on idle turns, so
// that making the cards it keeps ready never stops the window for long.
#pragma once

#include "library/KeepGroup.h"
#include "pages/LineFeed.h"
#include "pages/NotebookLine.h"
#include "platform/Observable.h"
#include "platform/Uuid.h"

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel {

struct PageEnvironment;
class KeepCard;
class NotebookLineView;
class PersonalNotesColumn;

class NotebookView : public Gtk::Box {
public:
    explicit NotebookView(PageEnvironment& environment);
    ~NotebookView() override;

    Gtk::Entry& filterField() { return *m_filter; }
    PersonalNotesColumn& notesColumn() { return *m_notes; }
    Observable<std::optional<Uuid>>& selectedNote() { return m_selectedNote; }
    // The shown group names, in order, and the keeps that pass the filter,
    // in the order of their cards.
    std::vector<std::string> shownGroups() const { return m_shownGroups; }
    std::vector<Uuid> shownKeeps() const { return m_shownKeeps; }
    // The cards made for shown keeps, in list order: those on screen and
    // near it.
    std::vector<KeepCard*> shownCards() const;
    bool showsEmptyHint() const;
    Gtk::ListView& keepsList() { return *m_list; }
    // Whether lines are still to be handed to the list on later turns.
    bool buildsCards() const { return m_feed.feeding(); }
    Gtk::ScrolledWindow& keepsScroller() { return *m_scroller; }

    // What the list's lines call.
    void bindLine(NotebookLineView& view, const Glib::RefPtr<Gtk::ListItem>& item);
    void unbindLine(NotebookLineView& view);
    Gtk::Widget& top() { return *m_top; }

private:
    void keepsChanged();
    void rebuild();
    // Shows the lines of the keeps that pass the filter, and the groups that
    // keep one.
    void applyFilter();
    const KeepItem* storedKeep(const Uuid& id) const;
    // Moves the focus on to the next or previous line's controls with Tab,
    // the list itself leaving it at the line's end.
    bool tabFromLine(bool backwards);
    // Page Up and Down, Home and End scroll the column wherever the focus
    // stands in it, but in a text.
    bool scrollByKey(guint keyval, Gdk::ModifierType state);
    // Appends the shown lines [from, to) after those the list holds.
    void handOverLines(size_t from, size_t to);
    // The last line keeps the page's padding below it.
    void spaceLastLine();

    struct GroupLines {
        std::string id;
        Glib::RefPtr<NotebookLine> header;
        std::vector<Glib::RefPtr<NotebookLine>> cards;
    };

    PageEnvironment& m_environment;
    Observable<std::optional<Uuid>> m_selectedNote;
    std::unique_ptr<Gtk::Box> m_top;
    Gtk::Entry* m_filter = nullptr;
    Gtk::Widget* m_emptyHint = nullptr;
    Gtk::ScrolledWindow* m_scroller = nullptr;
    Gtk::ListView* m_list = nullptr;
    PersonalNotesColumn* m_notes = nullptr;
    Glib::RefPtr<Gio::ListStore<NotebookLine>> m_lines;
    Glib::RefPtr<NotebookLine> m_topLine;
    std::vector<GroupLines> m_groups;
    std::unordered_map<Uuid, size_t> m_keepIndex;
    std::vector<std::string> m_shownGroups;
    std::vector<Uuid> m_shownKeeps;
    // The lines that pass the filter; the list gets them a few at a time.
    std::vector<Glib::RefPtr<NotebookLine>> m_shownLines;
    LineFeed m_feed;
    std::vector<sigc::connection> m_factoryConnections;
    // The lines on screen, with their list items.
    std::map<NotebookLineView*, Glib::RefPtr<Gtk::ListItem>> m_bound;
    // The keeps whose whole passage the person asked to see.
    std::set<Uuid> m_wholeTexts;
    // The keeps as the lines were made for them; a note edit leaves the
    // lines as they are.
    std::vector<KeepItem> m_laidOut;
};

}
