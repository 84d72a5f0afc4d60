// The bell of the notice history: "bell.badge" while a notice is unread.
// Opening its popover marks every notice read; the popover lists the
// history newest first and can empty it. The menu button owns the popover.
#pragma once

#include "browser/Toast.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>

#include <vector>

namespace vantrel {

class BrowserStore;
class SymbolImage;

class NoticeBell : public Gtk::MenuButton {
public:
    explicit NoticeBell(BrowserStore& store);
    ~NoticeBell() override;

    static size_t unreadCount(const std::vector<NoticeItem>& notices);
    const std::string& symbolName() const;
    bool isOpen() const { return m_open; }
    void toggle();
    Gtk::Popover& popover() { return *m_popover; }
    // The popover's content as last built.
    Gtk::Box& content() { return *m_content; }

    // "il y a 5 minutes": how far `date` lies before `now`, in French.
    static std::string relativeDate(Date date, Date now);

private:
    void update();
    void opened();
    void rebuildContent();

    BrowserStore& m_store;
    SymbolImage* m_symbol { nullptr };
    Gtk::Popover* m_popover { nullptr };
    Gtk::Box* m_content { nullptr };
    bool m_open { false };
    Connections m_connections;
};

}
