// One favourite of the essentials grid: its site icon on a chrome surface,
// with the accent bar while its site is open in the current context. A click
// opens it, its menu opens it in a new tab or removes it, and it is dragged
// onto another tile to reorder, or onto the trash zone to remove.
#pragma once

#include "browser/Favorite.h"
#include "platform/Connections.h"

#include <gtkmm/button.h>
#include <gtkmm/popovermenu.h>

#include <memory>
#include <vector>

namespace vantrel {

class BrowserStore;
class BrowserTab;
class ChromeSurface;

class FavoriteTile : public Gtk::Button {
public:
    FavoriteTile(BrowserStore& store, Favorite favorite);
    ~FavoriteTile() override;

    // Whether some tab among `tabs` and their descendants shows the
    // favourite's site: the same host, or, for an address without a host,
    // the same whole address.
    static bool isOpen(const Favorite& favorite, const std::vector<std::shared_ptr<BrowserTab>>& tabs);

    // A dragged favourite dropped here takes this one's place. Returns
    // whether the list changed.
    bool acceptDrop(const std::string& text);
    void openInNewTab();
    void removeFromFavorites();

    const Favorite& favorite() const { return m_favorite; }
    bool open() const { return m_open; }

private:
    void update();

    BrowserStore& m_store;
    Favorite m_favorite;
    bool m_open { false };
    bool m_hover { false };
    ChromeSurface* m_surface { nullptr };
    Gtk::Widget* m_bar { nullptr };
    Gtk::PopoverMenu* m_menu { nullptr };
    Connections m_connections;
};

}
