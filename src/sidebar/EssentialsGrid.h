// The favourites as a grid of icon tiles (four columns), or, without any, a
// dashed box that invites a tab to be dropped. A tab dropped anywhere on it
// becomes a favourite. Follows BrowserStore.favorites; tiles are rebuilt on
// the next turn of the main loop, so a tile's own action never outlives it.
#pragma once

#include "sidebar/IdleUpdate.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/grid.h>

#include <vector>

namespace vantrel {

class BrowserStore;
class FavoriteTile;

class EssentialsGrid : public Gtk::Box {
public:
    static constexpr int columns = 4;

    explicit EssentialsGrid(BrowserStore& store);
    ~EssentialsGrid() override;

    // A tab id dropped on the grid makes that tab a favourite. Returns
    // whether a favourite was added.
    bool acceptDrop(const std::string& text);

    const std::vector<FavoriteTile*>& tiles() const { return m_tiles; }
    bool showsEmptyBox() const;
    bool targeted() const { return m_target; }
    // Applies a pending change of the favourites now (it otherwise waits for
    // the next turn of the main loop).
    void flush() { m_rebuild.flush(); }

private:
    void setTarget(bool target);
    void rebuild();

    BrowserStore& m_store;
    Gtk::Grid* m_grid { nullptr };
    Gtk::Box* m_empty { nullptr };
    std::vector<FavoriteTile*> m_tiles;
    bool m_target { false };
    IdleUpdate m_rebuild { [this] { rebuild(); } };
    Connections m_connections;
};

}
