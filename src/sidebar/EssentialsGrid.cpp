/*
 * Shows the store's favourites as tiles and turns dropped tabs into new ones. A drop goes through
 * acceptDrop() to the store, not to the grid; the store's change signal then schedules rebuild(),
 * which makes the tiles anew. The store's list thus stays the only source, and the tile pointers
 * kept here are valid only until the next rebuild.
 */
#include "sidebar/EssentialsGrid.h"

#include "browser/BrowserStore.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/FavoriteTile.h"
#include "sidebar/SidebarWidgets.h"

namespace vantrel {

EssentialsGrid::EssentialsGrid(BrowserStore& store)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , m_store(store)
{
    add_css_class("vn-essentials");
    set_margin_start(10);
    set_margin_end(10);

    m_grid = Gtk::make_managed<Gtk::Grid>();
    m_grid->set_column_spacing(8);
    m_grid->set_row_spacing(8);
    m_grid->set_column_homogeneous(true);
    append(*m_grid);

    m_empty = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    m_empty->add_css_class("vn-essentials-empty");
    m_empty->set_size_request(-1, 34);
    auto* star = Gtk::make_managed<SymbolImage>("star", 10, FontWeight::semibold);
    star->set_hexpand(true);
    star->set_halign(Gtk::Align::END);
    m_empty->append(*star);
    auto* hint = makeLabel(L("Glissez un onglet ici"), uiFontName(FontWeight::regular), 11.5);
    hint->set_hexpand(true);
    m_empty->append(*hint);
    append(*m_empty);

    add_controller(makeTextDropTarget([this](const std::string& text) { return acceptDrop(text); }, [this](bool over) { setTarget(over); }));

    m_connections += store.favorites.changed().connect([this] { m_rebuild.schedule(); });
    rebuild();
}

EssentialsGrid::~EssentialsGrid()
{
    m_connections.clear();
}

bool EssentialsGrid::acceptDrop(const std::string& text)
{
    // Text that gives no id, or an id without a tab, is refused before the store is touched.
    auto id = droppedID(text);
    auto tab = id ? m_store.tabWithID(id) : nullptr;
    if (!tab)
        return false;
    // The count tells whether the store took the tab: 5 before and 6 after returns true, 5 and 5
    // returns false.
    size_t before = m_store.favorites.get().size();
    m_store.addFavorite(tab);
    return m_store.favorites.get().size() != before;
}

bool EssentialsGrid::showsEmptyBox() const
{
    return m_empty->get_visible();
}

void EssentialsGrid::setTarget(bool target)
{
    // Repeated reports of the same state are dropped. The highlight class sits on the empty box
    // alone, so over a filled grid only targeted() shows the change.
    if (m_target == target)
        return;
    m_target = target;
    if (target)
        m_empty->add_css_class("vn-targeted");
    else
        m_empty->remove_css_class("vn-targeted");
}

void EssentialsGrid::rebuild()
{
    // The grid owns the tiles, so the list is cleared right after the removal, before its pointers
    // can be used again.
    for (auto* tile : m_tiles)
        m_grid->remove(*tile);
    m_tiles.clear();
    const auto& favorites = m_store.favorites.get();
    int index = 0;
    for (const auto& favorite : favorites) {
        auto* tile = Gtk::make_managed<FavoriteTile>(m_store, favorite);
        // Fills row by row: with four columns, index 5 lands in column 1 of row 1.
        m_grid->attach(*tile, index % columns, index / columns);
        m_tiles.push_back(tile);
        ++index;
    }
    m_grid->set_visible(!favorites.empty());
    m_empty->set_visible(favorites.empty());
}

}
