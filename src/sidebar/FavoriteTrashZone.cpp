/*
 * Shows a strip while a favourite is being dragged and removes the favourite dropped on it. Two
 * inputs drive it: the shared drag state decides whether it is revealed, and the drop target's
 * hover callback decides whether it is drawn as targeted. Both lead to update(), which sets the
 * whole look from those two values. A successful drop goes through the store, saves, then clears
 * the drag state.
 */
#include "sidebar/FavoriteTrashZone.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/SidebarDragState.h"
#include "sidebar/SidebarWidgets.h"

#include <algorithm>

namespace vantrel {

FavoriteTrashZone::FavoriteTrashZone(BrowserStore& store, SidebarDragState& drags)
    : m_store(store)
    , m_drags(drags)
{
    add_css_class("vn-trash-revealer");
    set_transition_type(Gtk::RevealerTransitionType::SLIDE_UP);
    set_transition_duration(250);
    set_valign(Gtk::Align::END);

    m_zone = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_zone->add_css_class("vn-trash-zone");
    m_zone->set_size_request(-1, 64);
    m_zone->set_margin_start(10);
    m_zone->set_margin_end(10);
    m_zone->set_margin_bottom(6);
    m_bin = Gtk::make_managed<SymbolImage>("trash", 14, FontWeight::semibold);
    m_bin->set_hexpand(true);
    m_bin->set_halign(Gtk::Align::END);
    m_zone->append(*m_bin);
    m_text = makeLabel("", uiFontName(FontWeight::medium), 11.5);
    m_text->set_hexpand(true);
    m_zone->append(*m_text);
    set_child(*m_zone);
    setAccessibleName(*m_zone, L("Glissez ici pour retirer des favoris"));

    // The drop target reports both the drop and the pointer coming or going; the latter goes
    // through setTargeted().
    m_zone->add_controller(makeTextDropTarget([this](const std::string& text) { return acceptDrop(text); },
        [this](bool over) { setTargeted(over); }));
    m_connections += drags.draggingFavorite.changed().connect([this] {
        // Each new drag starts untargeted.
        m_targeted = false;
        update();
    });
    update();
}

FavoriteTrashZone::~FavoriteTrashZone()
{
    m_connections.clear();
}

bool FavoriteTrashZone::acceptDrop(const std::string& text)
{
    auto id = droppedID(text);
    if (!id)
        return false;
    const auto& favorites = m_store.favorites.get();
    // A well-formed id is not enough: it must belong to a current favourite. Any other id is
    // refused here, before the store is touched or a save is made.
    if (std::none_of(favorites.begin(), favorites.end(), [&](const Favorite& favorite) { return favorite.id == *id; }))
        return false;
    m_store.perform(BrowserStore::favoriteRemovalSpring, [&] { m_store.removeFavorite(*id); });
    m_store.saveFavorites();
    // Clears the shared state once the favourite is gone, as the strip is revealed only while that
    // state holds an id.
    m_drags.setDraggingFavorite(std::nullopt);
    return true;
}

void FavoriteTrashZone::setTargeted(bool targeted)
{
    // A repeated report of the same state costs no redraw.
    if (m_targeted == targeted)
        return;
    m_targeted = targeted;
    update();
}

void FavoriteTrashZone::update()
{
    // The id itself does not matter here, only whether there is one.
    set_reveal_child(m_drags.draggingFavorite.get().has_value());
    m_bin->setSymbolName(m_targeted ? "trash.fill" : "trash");
    m_text->set_text(m_targeted ? L("Lâchez pour retirer") : L("Glissez ici pour retirer des favoris"));
    if (m_targeted)
        m_zone->add_css_class("vn-targeted");
    else
        m_zone->remove_css_class("vn-targeted");
}

}
