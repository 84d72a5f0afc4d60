// One download in the downloads panel: the file's icon, its name, a progress
// bar or a status line, and a button to cancel it while it runs or to show
// the finished file in the file manager (under the pointer). A finished file
// opens on a double-click; any entry can be dragged out as its file.
#pragma once

#include "platform/Date.h"
#include "storage/Records.h"

#include <gtkmm/box.h>

namespace Gtk {
class Button;
class DragSource;
class Image;
class Label;
class ProgressBar;
}

namespace vantrel {

class DownloadStore;

class DownloadRow : public Gtk::Box {
public:
    DownloadRow(DownloadStore& store, const DownloadItem& item);
    ~DownloadRow() override;

    const DownloadItem& item() const { return m_item; }
    // Shows the entry as it is now.
    void update(const DownloadItem& item);

    bool isHovered() const { return m_hover; }
    void setHover(bool hover);

    // "1,2 Mo": a byte count in decimal units, in French.
    static std::string sizeText(int64_t bytes);
    // The status line of an entry that is not running: "Échec ou annulé",
    // or its size, its site and its date relative to `reference`, joined by
    // " · ".
    static std::string statusText(const DownloadItem& item, Date reference);

    // What a double-click does: opens a finished file; nothing otherwise.
    void activate();
    // The drag's content: the file at the entry's path.
    Glib::RefPtr<Gdk::ContentProvider> dragContent() const;

    Gtk::Label& nameLabel() { return *m_name; }
    Gtk::Label& statusLabel() { return *m_status; }
    Gtk::ProgressBar& progressBar() { return *m_progress; }
    Gtk::Button& cancelButton() { return *m_cancel; }
    Gtk::Button& revealButton() { return *m_reveal; }
    Gtk::Image& icon() { return *m_icon; }
    // The icon's name as the theme knows it (for a missing file, the file
    // manager's).
    const std::string& iconName() const { return m_iconName; }

private:
    void updateIcon();
    void updateTrailing();

    DownloadStore& m_store;
    DownloadItem m_item;
    bool m_hover { false };
    std::string m_iconName;
    std::string m_iconPath;
    Gtk::Image* m_icon { nullptr };
    Gtk::Label* m_name { nullptr };
    Gtk::Label* m_status { nullptr };
    Gtk::ProgressBar* m_progress { nullptr };
    Gtk::Button* m_cancel { nullptr };
    Gtk::Button* m_reveal { nullptr };
};

}
