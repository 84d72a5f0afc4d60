// The history page: the profile's visits by day, newest day first, with a
// search, the range-clearing menu and "Tout effacer…". The header and the
// tools stay put; the days and visits scroll in a list view whose rows are
// made as they come on screen. Follows HistoryStore::entries.
#pragma once

#include "pages/HistoryDay.h"

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/listview.h>
#include <gtkmm/menubutton.h>

#include <optional>
#include <string>

namespace vantrel {

struct PageEnvironment;
class ClearAllButton;

// One line of the list: a day title or a visit.
class HistoryListItem : public Glib::Object {
public:
    static Glib::RefPtr<HistoryListItem> day(Date day);
    static Glib::RefPtr<HistoryListItem> visit(HistoryEntry entry);

    std::optional<Date> dayID;
    std::optional<HistoryEntry> entry;

protected:
    HistoryListItem() = default;
};

class HistoryPage : public Gtk::Box {
public:
    explicit HistoryPage(PageEnvironment& environment);

    Gtk::Entry& searchField() { return *m_search; }
    ClearAllButton& clearAllButton() { return *m_clearAll; }
    const Glib::RefPtr<Gio::ListStore<HistoryListItem>>& items() const { return m_items; }
    const std::vector<HistoryDay>& days() const { return m_days; }

    // The range menu's items.
    enum class Range { lastHour, today, everything };
    void clearRange(Range range);
    // What a click on a visit does.
    void open(const HistoryEntry& entry);
    void remove(const HistoryEntry& entry);

private:
    void reload();

    PageEnvironment& m_environment;
    Gtk::Entry* m_search = nullptr;
    ClearAllButton* m_clearAll = nullptr;
    Glib::RefPtr<Gio::ListStore<HistoryListItem>> m_items;
    std::vector<HistoryDay> m_days;
};

}
