// The library panel's Logbook, history and bookmarks sections: short,
// searchable, capped lists of LibraryRow. Each follows its store; a change
// there (a row's own remove or reopen among them) rebuilds the rows on the
// next idle turn, never inside the click that caused it. A new search text
// rebuilds at once.
#pragma once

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
    // The rows shown now, in order.
    std::vector<LibraryRow*> rows() const;
    // Rebuilds at once (tests; a pending idle rebuild still runs).
    void rebuildNow() { rebuild(); }

protected:
    LibraryListSection(PageEnvironment& environment, const std::string& query);
    void scheduleRebuild();
    void clearRows();
    LibraryRow* appendRow(LibraryRow* row);
    virtual void rebuild() = 0;

    PageEnvironment& m_environment;
    std::string m_query;
    // A first child that stays through rebuilds (the history's header, whose
    // clearing popover must not go with the rows it clears).
    Gtk::Widget* m_persistentHeader = nullptr;

private:
    bool idleRebuild();
    bool m_rebuildScheduled = false;
    std::vector<LibraryRow*> m_rows;
};

class LibraryLogbook : public LibraryListSection {
public:
    LibraryLogbook(PageEnvironment& environment, const std::string& query);

protected:
    void rebuild() override;
};

class LibraryHistory : public LibraryListSection {
public:
    LibraryHistory(PageEnvironment& environment, const std::string& query);

protected:
    void rebuild() override;
};

class LibraryBookmarks : public LibraryListSection {
public:
    LibraryBookmarks(PageEnvironment& environment, const std::string& query);

protected:
    void rebuild() override;
};

}
