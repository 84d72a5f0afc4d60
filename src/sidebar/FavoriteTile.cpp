/*
 * Builds the clickable tile for one favourite and keeps its look in step with the store. The
 * constructor lays out icon and bar, wires click, hover, menu and drag and drop, then subscribes
 * to the store's signals. Hover and store events alike end in update(), which works out the open
 * state again and redraws from it. The actions call the store and leave the look alone. The store
 * handlers capture the tile, so their connections must end with it.
 */
#include "sidebar/FavoriteTile.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/ChromeSurface.h"
#include "design/PressableStyle.h"
#include "platform/Localize.h"
#include "sidebar/FaviconView.h"
#include "sidebar/SidebarDragState.h"
#include "sidebar/SidebarWidgets.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/overlay.h>

namespace vantrel {

FavoriteTile::FavoriteTile(BrowserStore& store, Favorite favorite)
    : m_store(store)
    , m_favorite(std::move(favorite))
{
    // GTK finalizes this widget before its C++ destructor runs: the menu
    // attached to it goes with its dispose.
    signal_destroy().connect([this] {
        if (m_menu) {
            m_menu->unparent();
            m_menu = nullptr;
        }
    });
    add_css_class("vn-sidebar-plain");
    add_css_class("vn-favorite-tile");
    set_hexpand(true);
    setTooltip(*this, m_favorite.title);
    setAccessibleName(*this, m_favorite.title);

    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    auto* icon = Gtk::make_managed<FaviconView>(faviconHost(m_favorite.url), m_favorite.title, 20);
    icon->set_halign(Gtk::Align::CENTER);
    icon->set_valign(Gtk::Align::CENTER);
    icon->set_hexpand(true);
    icon->set_size_request(-1, 42);
    m_surface = Gtk::make_managed<ChromeSurface>(ChromeLevel::field, 12);
    m_surface->setChild(icon);
    overlay->set_child(*m_surface);
    m_bar = Gtk::make_managed<Gtk::Box>();
    m_bar->add_css_class("vn-favorite-open-bar");
    m_bar->set_size_request(10, 3);
    m_bar->set_halign(Gtk::Align::CENTER);
    m_bar->set_valign(Gtk::Align::END);
    m_bar->set_margin_bottom(4);
    // The bar lies over the icon, so it lets the pointer through to the button below.
    m_bar->set_can_target(false);
    overlay->add_overlay(*m_bar);
    set_child(*overlay);
    PressableStyle::apply(*this);

    signal_clicked().connect([this] { m_store.openFavorite(m_favorite); });

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        m_hover = true;
        update();
    });
    motion->signal_leave().connect([this] {
        m_hover = false;
        update();
    });
    add_controller(motion);

    auto group = Gio::SimpleActionGroup::create();
    group->add_action("open-new", [this] { openInNewTab(); });
    group->add_action("remove", [this] { removeFromFavorites(); });
    // The group's name is the prefix in the menu's action names: "favorite.open-new" finds
    // "open-new" here. Renaming one side alone leaves the menu entry dead.
    insert_action_group("favorite", group);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double, double) {
        // Built at the first secondary click and kept for the next ones, so a tile whose menu is
        // not asked for carries none.
        if (!m_menu) {
            auto menu = Gio::Menu::create();
            menu->append(L("Ouvrir dans un nouvel onglet"), "favorite.open-new");
            menu->append(L("Retirer des favoris"), "favorite.remove");
            m_menu = Gtk::make_managed<Gtk::PopoverMenu>(menu);
            m_menu->set_has_arrow(false);
            // A popover parented by hand must be unparented by hand, which the destroy handler and
            // the destructor see to.
            m_menu->set_parent(*this);
        }
        m_menu->popup();
    });
    add_controller(secondary);

    // The drag callbacks hold their own copy of the id and so do not read the tile's members.
    Uuid id = m_favorite.id;
    add_controller(makeTextDragSource([id] { return id.text(); }, [id] { SidebarDragState::shared().setDraggingFavorite(id); },
        [] { SidebarDragState::shared().dragEnded(); }, this));
    add_controller(makeTextDropTarget([this](const std::string& text) { return acceptDrop(text); }, [](bool) {}));

    m_connections += store.changes().connect([this](const BrowserStoreChange& change) {
        // update() walks the whole tab tree, so changes that bring none of these are ignored.
        if (!change.inserted.empty() || !change.removed.empty() || !change.moved.empty() || change.treeChanged || change.spacesChanged)
            update();
    });
    m_connections += store.privateMode.changed().connect([this] { update(); });
    update();
}

FavoriteTile::~FavoriteTile()
{
    // Cut first, so that no store signal calls update() on a tile being torn down.
    m_connections.clear();
    if (m_menu)
        m_menu->unparent();
}

bool FavoriteTile::isOpen(const Favorite& favorite, const std::vector<std::shared_ptr<BrowserTab>>& tabs)
{
    // Nested tabs count too. With a favourite at example.org/a, a tab at example.org/b lights the
    // bar, since only hosts are compared; a tab without an address is passed over.
    for (const auto& tab : BrowserStore::flattenTabs(tabs)) {
        const auto& address = tab->url.get();
        if (!address)
            continue;
        // Two addresses without a host are not the same site: a file is
        // open only where that very file is.
        if (favorite.url.host() ? address->host() == favorite.url.host() : *address == favorite.url)
            return true;
    }
    return false;
}

bool FavoriteTile::acceptDrop(const std::string& text)
{
    auto id = droppedID(text);
    if (!id)
        return false;
    // A copy of the list, not a reference: the comparison below needs the order from before the
    // move. A move that changes nothing thus reports false.
    auto before = m_store.favorites.get();
    m_store.moveFavorite(*id, m_favorite.id);
    return m_store.favorites.get() != before;
}

void FavoriteTile::openInNewTab()
{
    // The private flag is taken from the mode at this moment. The tab gets its store handle before
    // it is inserted, and is inserted before it is selected.
    auto tab = BrowserTab::create({ .url = m_favorite.url, .isPrivate = m_store.privateMode.get() });
    tab->store = m_store.weakHandle();
    m_store.perform(BrowserStore::insertionSpring, [&] { m_store.insertTab(nullptr, tab); });
    m_store.select(tab);
    m_store.scheduleSessionSave();
}

void FavoriteTile::removeFromFavorites()
{
    Uuid id = m_favorite.id;
    BrowserStore& store = m_store;
    // The tile goes away with its favourite: nothing of `this` is used after.
    store.perform(BrowserStore::favoriteRemovalSpring, [&store, id] {
        store.removeFavorite(id);
    });
    store.saveFavorites();
}

void FavoriteTile::update()
{
    m_open = isOpen(m_favorite, m_store.currentTabs());
    // Hovered and open tiles share the selected level; only hover enlarges the content, to 1.04,
    // and only the open state shows the bar.
    m_surface->setLevel(m_hover || m_open ? ChromeLevel::selected : ChromeLevel::field, Spring { 0.3, 0.55 });
    m_surface->setContentScale(m_hover ? 1.04 : 1);
    m_bar->set_visible(m_open);
}

}
