/*
 * Builds the row that opens the command bar, with a folder button and a context menu for other
 * kinds of new tab. The row is an overlay: the main button fills it and the folder button floats
 * above, placed over an empty slot in the button's layout. Hover drives the look through
 * setHover(), which also decides whether the folder button can be used. The static creators work
 * on a store alone, so they can be called without a row.
 */
#include "sidebar/NewTabRow.h"

#include "browser/BrowserStore.h"
#include "design/Accessibility.h"
#include "design/ChromeSurface.h"
#include "design/ShortcutLabels.h"
#include "design/SymbolImage.h"
#include "platform/Localize.h"
#include "sidebar/SidebarWidgets.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>

#include <cmath>

namespace vantrel {

NewTabRow::NewTabRow(BrowserStore& store)
    : m_store(store)
{
    m_row = Gtk::make_managed<Gtk::Button>();
    // GTK finalizes the row's button with the row, before this destructor
    // runs: the menu attached to the button goes with the button's dispose.
    m_row->signal_destroy().connect([this] {
        if (m_menu) {
            m_menu->unparent();
            m_menu = nullptr;
        }
    });
    m_row->add_css_class("vn-sidebar-plain");
    m_row->add_css_class("vn-new-tab-row");
    setAccessibleName(*m_row, L("Nouvel onglet"));

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 9);
    stack->set_margin_start(10);
    stack->set_margin_end(10);
    stack->set_size_request(-1, 36);
    m_plus = Gtk::make_managed<SymbolImage>("plus", 12, FontWeight::bold);
    m_plus->set_size_request(18, -1);
    stack->append(*m_plus);
    auto* title = makeLabel(L("Nouvel onglet"), uiFontName(FontWeight::regular), 13);
    title->set_hexpand(true);
    stack->append(*title);
    auto* hint = makeLabel(std::string(), uiFontName(FontWeight::regular), 11, "vn-secondary");
    m_hint = hint;
    stack->append(*hint);
    // The folder button is laid over this empty place: inside the row's
    // button it would never see a click, the button taking it first.
    auto* folderSlot = Gtk::make_managed<Gtk::Box>();
    // The same size as the folder button, which takes its position from here.
    folderSlot->set_size_request(22, 22);
    folderSlot->set_valign(Gtk::Align::CENTER);
    folderSlot->set_can_target(false);
    m_folderSlot = folderSlot;
    stack->append(*folderSlot);
    auto* folderSymbol = Gtk::make_managed<SymbolImage>("folder.badge.plus", 11.5, FontWeight::medium);
    m_folder = makePressableButton(folderSymbol, std::string(), [this] { newFolder(m_store); });
    m_folder->set_size_request(22, 22);
    // Drawn in the row's tone, as when it lay inside the row.
    m_folder->add_css_class("vn-new-tab-row");

    // The hint and the tooltip name the shortcuts as the menus do.
    auto nameShortcuts = [this, hint] {
        hint->set_text(ShortcutLabels::label("newTab").value_or(""));
        std::string help = ShortcutLabels::titled(L("Nouveau dossier"), "newFolder") + L(" : glissez-y des onglets");
        setTooltip(*m_folder, help);
        setAccessibleName(*m_folder, help);
    };
    nameShortcuts();
    // Tracking the row ends the connection when the row dies, so the captured pointers are not
    // used after that.
    ShortcutLabels::changed().connect(sigc::track_obj(nameShortcuts, *this));

    m_surface = Gtk::make_managed<ChromeSurface>(ChromeLevel::none, 11);
    m_surface->setChild(stack);
    m_surface->add_css_class("vn-new-tab-face");
    m_row->set_child(*m_surface);
    set_child(*m_row);
    add_overlay(*m_folder);
    signal_get_child_position().connect([this](Gtk::Widget* child, Gdk::Rectangle& allocation) {
        // Returning false leaves any other overlay child to GTK's default placement.
        if (child != m_folder)
            return false;
        graphene_rect_t bounds;
        // The slot's bounds are taken in the overlay's own coordinates, which is what the
        // allocation expects. They are floats, so each is rounded to a whole pixel: 212.6 becomes
        // 213.
        if (!gtk_widget_compute_bounds(m_folderSlot->gobj(), GTK_WIDGET(gobj()), &bounds))
            return false;
        allocation = Gdk::Rectangle(static_cast<int>(std::lround(bounds.origin.x)), static_cast<int>(std::lround(bounds.origin.y)),
            static_cast<int>(std::lround(bounds.size.width)), static_cast<int>(std::lround(bounds.size.height)));
        // The handler is connected ahead of the default one, so that true here settles the place
        // before GTK works out its own.
        return true;
    }, false);

    m_row->signal_clicked().connect([this] { m_store.perform(Animation::spring(0.32, 0.82), [this] { m_store.openCommandBar(true); }); });

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHover(true); });
    motion->signal_leave().connect([this] { setHover(false); });
    // Set on the overlay, not on the main button, so that moving onto the folder button still
    // counts as being over the row.
    add_controller(motion);

    auto group = Gio::SimpleActionGroup::create();
    group->add_action("empty", [this] { newEmptyTab(m_store, Ghost::no); });
    group->add_action("folder", [this] { newFolder(m_store); });
    group->add_action("ghost", [this] { newEmptyTab(m_store, Ghost::yes); });
    // Also on the overlay: the menu hangs from the button inside it, and GTK looks for "newtab"
    // actions up through the parents.
    insert_action_group("newtab", group);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double, double) { openContextMenu(); });
    add_controller(secondary);
    // The row with the keyboard opens the same menu with Shift+F10 and the
    // Menu key, as a tab row does.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect([this](guint key, guint, Gdk::ModifierType modifiers) {
        // Only these four modifiers are compared, so Caps Lock or Num Lock does not spoil the
        // match, while Ctrl+Menu is still refused.
        auto held = modifiers & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK | Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::SUPER_MASK);
        if ((key == GDK_KEY_Menu && held == Gdk::ModifierType {}) || (key == GDK_KEY_F10 && held == Gdk::ModifierType::SHIFT_MASK)) {
            openContextMenu();
            return true;
        }
        // Other keys pass on, so Enter and Space still press the button.
        return false;
    }, false);
    add_controller(keys);
    setHover(false);
}

Gtk::PopoverMenu* NewTabRow::openContextMenu()
{
    // Built on first use and kept; the pointer returned is the row's own menu and lives no longer
    // than the row.
    if (!m_menu) {
        auto menu = Gio::Menu::create();
        menu->append(L("Nouvel onglet vide"), "newtab.empty");
        menu->append(L("Nouveau dossier"), "newtab.folder");
        menu->append(L("Nouvel onglet fantôme"), "newtab.ghost");
        m_menu = Gtk::make_managed<Gtk::PopoverMenu>(menu);
        m_menu->set_has_arrow(false);
        m_menu->set_parent(*m_row);
        setAccessibleName(*m_menu, L("Nouvel onglet"));
    }
    m_menu->popup();
    return m_menu;
}

NewTabRow::~NewTabRow()
{
    if (m_menu)
        m_menu->unparent();
}

std::shared_ptr<BrowserTab> NewTabRow::newEmptyTab(BrowserStore& store, Ghost ghost)
{
    // Created without an address. Ghost is the caller's choice, while private follows the store's
    // current mode.
    auto tab = BrowserTab::create({ .isGhost = ghost == Ghost::yes, .isPrivate = store.privateMode.get() });
    tab->store = store.weakHandle();
    // Inserted before it is selected, and the session save is asked for last, once both are done.
    store.perform(BrowserStore::insertionSpring, [&] { store.insertTab(nullptr, tab); });
    store.select(tab);
    store.scheduleSessionSave();
    return tab;
}

std::shared_ptr<BrowserTab> NewTabRow::newFolder(BrowserStore& store)
{
    // A folder is a thread with its folder flag set. The store may return no thread, and then the
    // null is passed on to the caller.
    auto folder = store.openThread(L("Nouveau dossier"), std::nullopt);
    if (folder)
        folder->isFolder.set(true);
    return folder;
}

void NewTabRow::setHover(bool hover)
{
    m_hover = hover;
    // The hint and the folder button keep their place while invisible, so
    // the title never moves.
    m_hint->set_opacity(hover ? 1 : 0);
    m_folder->set_opacity(hover ? 1 : 0);
    // While invisible it lets clicks through to the main button below, so its corner of the row
    // opens the command bar instead of making a folder.
    m_folder->set_can_target(hover);
    // Undrawn, it takes no keyboard either; one that had it hands it to the
    // row.
    if (!hover && m_folder->has_focus())
        m_row->grab_focus();
    // Comes after the focus has been handed over, so the keyboard stays on the row and is not
    // dropped by a button that can no longer hold it.
    m_folder->set_focusable(hover);
    m_plus->setDrawingTransform(hover ? 1.1 : 1, 0);
    m_surface->setLevel(hover ? ChromeLevel::hover : ChromeLevel::none, Spring { 0.3, 0.7 });
}

}
