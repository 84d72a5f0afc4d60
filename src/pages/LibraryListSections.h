// The library panel's Logbook, history and bookmarks sections: short,
// searchable, capped lists of LibraryRow. Each follows its store; a change
// there (a row's own remove or reopen among them) rebuilds the rows on the
// next idle turn, never inside the click that caused it, all of them at
// once so that the list keeps its place. A new section and a new search
// text show their first screenful at once and fill below it after the
// frame that shows it.
#pragma once

#include "pages/ProgressiveFill.h"

#include <gtkmm/box.h>

#include <string>
#include <vector>

namespace vantrel {

struct PageEnvironment;
class LibraryRow;

class LibraryListSection : public Gtk::Box {
public:
    const std::string& query() const { return m_query; }
    void setQuery(const std::string& query);
    // The rows built so far, in order.
    std::vector<LibraryRow*> rows() const;
    // Whether every row of the list is built.
    bool filled() const { return m_fill.done(); }
    // Rebuilds every row at once (tests; a pending idle rebuild still runs).
    void rebuildNow() { rebuild(Fill::atOnce); }
    // The most pieces built at once when a list is shown: a screenful of
    // rows and day labels in the tallest window.
    static constexpr size_t firstPieces = 24;
    // The pieces built at once: the rows the window the list opens in (the
    // active one) holds from top to bottom, at most firstPieces. Each row
    // built beyond what shows delays the first frame by about a millisecond.
    static size_t screenfulPieces();

protected:
    static constexpr int spacing = 6;
    enum class Fill { atOnce, screenfulFirst };
    LibraryListSection(PageEnvironment& environment, const std::string& query);
    void scheduleRebuild();
    void rebuild(Fill fill);
    LibraryRow* appendRow(LibraryRow* row);
    // What the list shows for the current query, in order, each piece
    // appending its widgets to the section.
    virtual std::vector<ProgressiveFill::Piece> pieces() = 0;

    PageEnvironment& m_environment;
    std::string m_query;
    // A first child that stays through rebuilds (the history's header, whose
    // clearing popover must not go with the rows it clears).
    Gtk::Widget* m_persistentHeader = nullptr;

private:
    bool idleRebuild();
    void clearRows();
    bool m_rebuildScheduled = false;
    std::vector<LibraryRow*> m_rows;
    ProgressiveFill m_fill { *this };
};

class LibraryLogbook : public LibraryListSection {
public:
    LibraryLogbook(PageEnvironment& environment, const std::string& query);

protected:
    std::vector<ProgressiveFill::Piece> pieces() override;
};

class LibraryHistory : public LibraryListSection {
public:
    LibraryHistory(PageEnvironment& environment, const std::string& query);

protected:
    std::vector<ProgressiveFill::Piece> pieces() override;
};

class LibraryBookmarks : public LibraryListSection {
public:
    LibraryBookmarks(PageEnvironment& environment, const std::string& query);

protected:
    std::vector<ProgressiveFill::Piece> pieces() override;
};

}
