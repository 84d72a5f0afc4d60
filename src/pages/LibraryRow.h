// One row of the library panel's Logbook, history and bookmarks sections:
// the site's icon, the title, the host and date, an optional badge, and a
// remove button ("Retirer") that only shows, and only takes the pointer,
// while the pointer is over the row.
#pragma once

#include "pages/LibraryLists.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>

namespace vantrel {

class LibraryRow : public Gtk::Box {
public:
    static constexpr int height = 44;

    // `reference` is the moment relative dates are told from; `timeZone`
    // the zone of times of day (empty: the system's).
    LibraryRow(const LibraryRowContent& content, Date reference, const std::string& timeZone, std::function<void()> action,
        std::function<void()> remove);

    const LibraryRowContent& content() const { return m_content; }
    Gtk::Button& mainButton() { return *m_main; }
    Gtk::Button& removeButton() { return *m_remove; }
    bool hover() const { return m_hover; }
    void setHover(bool hover);

    // The text after the host: the time of day or the relative date.
    static std::string dateText(const LibraryRowContent& content, Date reference, const std::string& timeZone);

private:
    LibraryRowContent m_content;
    Gtk::Button* m_main = nullptr;
    Gtk::Button* m_remove = nullptr;
    bool m_hover = false;
};

}
