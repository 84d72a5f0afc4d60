// The Logbook page: the closed tabs, newest first, each reopened with its
// sub-tabs or removed; the policy picker and "Tout effacer". Follows
// LogbookStore::entries and the logbookPolicy setting.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>

#include <string>

namespace vantrel {

struct PageEnvironment;
struct LogbookEntry;
class PageFrame;

class LogbookPage : public Gtk::Box {
public:
    explicit LogbookPage(PageEnvironment& environment);

    Gtk::DropDown& policyPicker() { return *m_picker; }
    Gtk::Button& clearButton() { return *m_clear; }
    Gtk::Box& rows() { return *m_rows; }

    // "· 2 sous-onglets", or empty without sub-tabs.
    static std::string subTabText(size_t count);

private:
    void reload();
    Gtk::Widget* makeRow(const LogbookEntry& entry);

    PageEnvironment& m_environment;
    Gtk::DropDown* m_picker = nullptr;
    Gtk::Button* m_clear = nullptr;
    Gtk::Box* m_rows = nullptr;
};

}
