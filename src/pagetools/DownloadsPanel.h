// The list of downloads in the popover of the downloads button: a header
// with "Ouvrir le dossier", the entries of DownloadStore newest first (or an
// empty state), and "Effacer la liste" while a finished or failed entry is
// there. Follows the store's items (every progress tick included); rows are
// kept and updated in place, so a row under the pointer stays as it is.
#pragma once

#include "platform/Connections.h"
#include "platform/Uuid.h"

#include <gtkmm/box.h>

#include <map>

namespace Gtk {
class Button;
class ScrolledWindow;
}

namespace vantrel {

class DownloadRow;
class DownloadStore;

class DownloadsPanel : public Gtk::Box {
public:
    static constexpr int width = 340;
    static constexpr int listHeightLimit = 360;

    explicit DownloadsPanel(DownloadStore& store);
    ~DownloadsPanel() override;

    // The rows in list order.
    std::vector<DownloadRow*> rows() const;
    Gtk::Button& openFolderButton() { return *m_openFolder; }
    Gtk::Button& clearButton() { return *m_clear; }
    Gtk::Widget& emptyState() { return *m_empty; }
    Gtk::ScrolledWindow& scroller() { return *m_scroller; }

    // "Effacer la liste": every entry that is not running goes, and the list
    // is saved.
    void clearList();

private:
    void update();

    DownloadStore& m_store;
    Gtk::Button* m_openFolder { nullptr };
    Gtk::Widget* m_empty { nullptr };
    Gtk::ScrolledWindow* m_scroller { nullptr };
    Gtk::Box* m_list { nullptr };
    Gtk::Button* m_clear { nullptr };
    std::map<Uuid, DownloadRow*> m_rows;
    Connections m_connections;
};

}
