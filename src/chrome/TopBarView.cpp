/*
 * Builds the tool row from the list topBarElements() gives, lays it over a window drag area and
 * puts the address field beneath. Changes arrive by three routes: a setting or shortcut schedules
 * a full rebuild of the row, a change in the tabs schedules a rebuild of the chips alone, and a
 * change of selection or mode refreshes the button states in place. A full rebuild throws the
 * row's widgets away, and makeElement() renews the cached pointers as it creates the new ones.
 * Chips, favourites and button states are filled in only once their containers exist.
 */
#include "chrome/TopBarView.h"

#include "browser/BrowserStore.h"
#include "chrome/ThemeButton.h"
#include "chrome/TopTabChip.h"
#include "chrome/WidthCap.h"
#include "design/Accessibility.h"
#include "design/ChromeIconButton.h"
#include "design/PressableStyle.h"
#include "design/ShortcutLabels.h"
#include "design/SymbolImage.h"
#include "design/ZidoreView.h"
#include "platform/Localize.h"
#include "platform/SettingsLink.h"
#include "shell/MemoryChip.h"
#include "shell/MemoryMonitor.h"
#include "shell/WindowSlots.h"
#include "sidebar/AddressPill.h"
#include "sidebar/FaviconView.h"
#include "sidebar/NoticeBell.h"
#include "sidebar/SidebarActivity.h"
#include "sidebar/SidebarWidgets.h"
#include "sidebar/WindowDragArea.h"
#include "sidebar/WorkspaceSwitcher.h"
#include "storage/SettingsStore.h"

#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/viewport.h>

namespace vantrel {

namespace {

// A row whose free space belongs to what lies under it: a press between
// its items reaches the window drag area behind the row.
class PassThroughBox : public Gtk::Box {
public:
    using Gtk::Box::Box;

protected:
    // GTK looks for the pointer in the children before it asks the box itself, so the buttons keep
    // their presses and just the gaps fall through.
    bool contains_vfunc(double, double) const override { return false; }
};

constexpr Animation libraryToggleSpring = Animation::spring(0.45, 0.84);
constexpr Animation dropzoneSpring = Animation::spring(0.5, 1.0);
constexpr Animation newTabSpring = Animation::spring(0.32, 0.82);

}

TopBarView::TopBarView(BrowserStore& store, SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6)
    , m_store(store)
    , m_settings(settings)
{
    add_css_class("vn-top-bar");
    setAccessibleName(*this, L("Barre du haut"));
    set_margin_start(8);
    set_margin_end(8);
    set_margin_top(6);
    set_margin_bottom(8);

    set_vexpand(false);
    set_valign(Gtk::Align::START);
    auto* toolLayer = Gtk::make_managed<Gtk::Overlay>();
    auto* dragArea = Gtk::make_managed<WindowDragArea>();
    dragArea->set_vexpand(false);
    toolLayer->set_child(*dragArea);
    toolLayer->set_vexpand(false);
    m_tools = Gtk::make_managed<PassThroughBox>(Gtk::Orientation::HORIZONTAL, 6);
    m_tools->add_css_class("vn-top-tools");
    m_tools->set_size_request(-1, toolRowHeight);
    toolLayer->add_overlay(*m_tools);
    // An overlay takes its size from its main child alone unless told otherwise; without this the
    // tools would not count in the row's size.
    toolLayer->set_measure_overlay(*m_tools, true);
    append(*toolLayer);

    auto* addressRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    addressRow->set_vexpand(false);
    m_pill = Gtk::make_managed<AddressPill>(store, settings);
    auto* capped = Gtk::make_managed<WidthCap>(*m_pill, addressWidth, WidthCap::Growth::toCap);
    capped->set_halign(Gtk::Align::CENTER);
    capped->set_hexpand(true);
    addressRow->append(*capped);
    append(*addressRow);

    // These nine settings are the ones flags() reads. A new flag has to join this list too, or its
    // change would not reach the row until something else rebuilds it.
    for (auto* preference : { &settings.showNavButtons, &settings.showHomeButton, &settings.showEssentials, &settings.showSpaceStrip,
             &settings.showLibraryChips, &settings.showActivity, &settings.showMascot, &settings.aiEnabled, &settings.hideZidoreWhenOff })
        m_connections += preference->changed().connect([this] { m_toolsUpdate.schedule(); });
    m_connections += store.changes().connect([this](const BrowserStoreChange&) { m_chipsUpdate.schedule(); });
    for (auto* signal : { &store.privateMode.changed(), &store.currentWorkspaceID.changed(), &store.workspaces.changed(), &store.privateTabs.changed() })
        m_connections += signal->connect([this] { m_chipsUpdate.schedule(); });
    m_connections += store.favorites.changed().connect([this] { rebuildFavorites(); });
    // The back and forward buttons follow one tab, so its signals are bound afresh whenever the
    // selection, the second pane or the focus moves.
    for (auto* signal : { &store.selectedID.changed(), &store.secondaryID.changed(), &store.focusedPane.changed() })
        m_connections += signal->connect([this] {
            bindActiveTab();
            updateToggles();
        });
    m_connections += store.showDropzone.changed().connect([this] { updateToggles(); });
    m_connections += store.privateMode.changed().connect([this] { updateToggles(); });
    // The home button's help text is composed by ShortcutLabels when the button is made, so a
    // change of shortcuts needs new widgets.
    m_connections += ShortcutLabels::changed().connect([this] { m_toolsUpdate.schedule(); });
    rebuildTools();
}

TopBarView::~TopBarView()
{
    // The handlers capture this, while the signals belong to objects that may live on, such as the
    // store and the tabs; they are cut before any member goes.
    m_connections.clear();
    m_tabConnections.clear();
}

TopBarFlags TopBarView::flags() const
{
    // Designated initialisers must keep the order in which TopBarFlags declares its fields.
    return TopBarFlags {
        .showNavButtons = m_settings.showNavButtons.get(),
        .showHomeButton = m_settings.showHomeButton.get(),
        .showEssentials = m_settings.showEssentials.get(),
        .showSpaceStrip = m_settings.showSpaceStrip.get(),
        .showLibraryChips = m_settings.showLibraryChips.get(),
        .showActivity = m_settings.showActivity.get(),
        .showMascot = m_settings.showMascot.get(),
        .aiEnabled = m_settings.aiEnabled.get(),
        .hideZidoreWhenOff = m_settings.hideZidoreWhenOff.get(),
    };
}

Gtk::Widget* TopBarView::widgetFor(TopBarElement element) const
{
    for (const auto& shown : m_shown) {
        if (shown.element == element)
            return shown.widget;
    }
    return nullptr;
}

// Looks among the chips as last built, so a tab just added is not found until the scheduled
// rebuild has run or flush() is called. An ID without a chip gives null.
TopTabChip* TopBarView::chipFor(const Uuid& id) const
{
    for (auto* chip : m_chips) {
        if (chip->tab()->id == id)
            return chip;
    }
    return nullptr;
}

void TopBarView::flush()
{
    // Tools go first: their rebuild makes a new chip row and fills it, after which the chip update
    // finds the same IDs and stops early. The other way round, freshly made chips would be thrown
    // away at once.
    m_toolsUpdate.flush();
    m_chipsUpdate.flush();
}

void TopBarView::rebuildTools()
{
    // The widgets are managed, so removing them from their parent destroys them; the lists and
    // pointers reset below would otherwise dangle.
    while (auto* child = m_tools->get_first_child())
        m_tools->remove(*child);
    m_shown.clear();
    m_chips.clear();
    m_chipIDs.clear();
    m_favoriteButtons.clear();
    m_chipRow = nullptr;
    m_favorites = nullptr;
    // The update methods take null as the sign that a button is not in the row, so one hidden by a
    // setting must leave null here.
    m_back = m_forward = m_dropzone = m_split = m_private = nullptr;
    for (auto element : topBarElements(flags())) {
        auto* widget = makeElement(element);
        m_tools->append(*widget);
        m_shown.push_back({ element, widget });
        // Exactly one such room is added: after the favourites when they are shown, otherwise
        // after the chips.
        if (element == TopBarElement::favorites || (element == TopBarElement::tabChips && !flags().showEssentials)) {
            // The flexible room between the chips and the tools stays free,
            // for moving the window.
            auto* room = Gtk::make_managed<Gtk::Box>();
            room->set_hexpand(true);
            // Without this the empty box would itself catch the press, since the row lets presses
            // through its gaps but not through its children.
            room->set_can_target(false);
            m_tools->append(*room);
        }
    }
    // These four calls need the containers and buttons the loop has just made; run before it, they
    // would find null pointers and leave the row unfilled.
    rebuildChips();
    rebuildFavorites();
    bindActiveTab();
    updateToggles();
}

// Creates one widget and, for those refreshed later, stores a pointer to it in the matching
// member. The result is never null, as rebuildTools() dereferences it unchecked.
Gtk::Widget* TopBarView::makeElement(TopBarElement element)
{
    auto icon = [](const char* symbol, const std::string& help, std::function<void()> action) {
        auto* button = Gtk::make_managed<ChromeIconButton>(symbol, help, false, 13, std::move(action));
        button->set_valign(Gtk::Align::CENTER);
        return button;
    };
    // Centres a widget in a box of a given minimum size. A horizontal box gives a child just its
    // natural width, so the inner widget must expand for its centring to show.
    auto framed = [](Gtk::Widget* inner, int width, int height) {
        auto* frame = Gtk::make_managed<Gtk::Box>();
        frame->set_size_request(width, height);
        frame->set_valign(Gtk::Align::CENTER);
        inner->set_halign(Gtk::Align::CENTER);
        inner->set_valign(Gtk::Align::CENTER);
        inner->set_hexpand(true);
        frame->append(*inner);
        return frame;
    };
    switch (element) {
    case TopBarElement::leadingSpace: {
        // The window's own buttons live in the strip above the bar; the
        // room stays, free for moving the window.
        auto* room = Gtk::make_managed<Gtk::Box>();
        room->set_size_request(leadingSpace, -1);
        room->set_can_target(false);
        return room;
    }
    case TopBarElement::back:
        // The tab is looked up at the press, not captured, so the button stays right as the
        // selection moves. With no active tab, or one without a controller, the press does
        // nothing.
        m_back = icon("chevron.left", "", [this] {
            if (auto tab = m_store.activeTab(); tab && tab->controller)
                tab->controller->goBack();
        });
        setAccessibleName(*m_back, L("Précédent"));
        return m_back;
    case TopBarElement::forward:
        m_forward = icon("chevron.right", "", [this] {
            if (auto tab = m_store.activeTab(); tab && tab->controller)
                tab->controller->goForward();
        });
        setAccessibleName(*m_forward, L("Suivant"));
        return m_forward;
    case TopBarElement::reload: {
        auto* reload = icon("arrow.clockwise", "", [this] {
            if (auto tab = m_store.activeTab(); tab && tab->controller)
                tab->controller->reload();
        });
        setAccessibleName(*reload, L("Actualiser"));
        return reload;
    }
    case TopBarElement::home:
        return icon("house", ShortcutLabels::titled(L("Accueil"), "home"), [this] { m_store.goHome(); });
    case TopBarElement::tabChips: {
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        // EXTERNAL lets the row be narrower than its chips and scroll sideways without a
        // scrollbar; NEVER rules out vertical scrolling.
        scroller->set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
        scroller->set_propagate_natural_width(true);
        scroller->set_has_frame(false);
        scroller->add_css_class("vn-top-chips");
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        row->set_margin_top(2);
        row->set_margin_bottom(2);
        // The chips have a box of their own, apart from the new-tab button, so rebuildChips() can
        // insert and reorder at either end without moving that button.
        m_chipRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
        row->append(*m_chipRow);
        auto* plus = Gtk::make_managed<SymbolImage>("plus", 12, FontWeight::bold);
        m_newTab = makePressableButton(plus, L("Nouvel onglet"), [this] {
            m_store.perform(newTabSpring, [this] { m_store.openCommandBar(true); });
        });
        setTooltip(*m_newTab, "");
        m_newTab->set_size_request(28, 28);
        m_newTab->set_valign(Gtk::Align::CENTER);
        row->append(*m_newTab);
        // The row cannot scroll by itself, so the scrolled window wraps it in a viewport;
        // get_child() then returns that viewport, hence the cast below.
        scroller->set_child(*row);
        // Selecting a tab never scrolls the row to its chip.
        if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller->get_child()))
            viewport->set_scroll_to_focus(false);
        return scroller;
    }
    case TopBarElement::favorites:
        m_favorites = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
        m_favorites->set_valign(Gtk::Align::CENTER);
        return m_favorites;
    case TopBarElement::divider: {
        auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::VERTICAL);
        line->set_size_request(-1, 18);
        line->set_valign(Gtk::Align::CENTER);
        return line;
    }
    case TopBarElement::spaceSwitcher: {
        auto* switcher = Gtk::make_managed<WorkspaceSwitcher>(m_store);
        switcher->set_valign(Gtk::Align::CENTER);
        return switcher;
    }
    case TopBarElement::themeButton: {
        auto* theme = Gtk::make_managed<ThemeButton>(m_store, m_settings);
        theme->set_valign(Gtk::Align::CENTER);
        return theme;
    }
    case TopBarElement::notebook:
        return icon("book.pages", L("Notebook"), [this] {
            m_store.perform(libraryToggleSpring, [this] { m_store.toggleLibrary(LibrarySection::notebook); });
        });
    case TopBarElement::dropzone:
        // The press changes just the store; the lit state comes back through showDropzone's signal
        // and updateToggles().
        m_dropzone = icon("tray.and.arrow.down", L("Dropzone"), [this] {
            m_store.perform(dropzoneSpring, [this] { m_store.showDropzone.set(!m_store.showDropzone.get()); });
        });
        return m_dropzone;
    case TopBarElement::split:
        m_split = icon("rectangle.split.2x1", L("Vue côte à côte"), [this] {
            m_store.perform(libraryToggleSpring, [this] { m_store.toggleSplit(); });
        });
        return m_split;
    case TopBarElement::memoryChip: {
        auto* chip = Gtk::make_managed<MemoryChip>(m_store, MemoryMonitor::shared());
        chip->set_valign(Gtk::Align::CENTER);
        return chip;
    }
    case TopBarElement::downloads: {
        // The button comes from a slot that may be unset or yield null; an empty box then takes
        // its place.
        Gtk::Widget* downloads = SidebarActivity::Slots::downloadsButton ? SidebarActivity::Slots::downloadsButton(m_store) : nullptr;
        if (!downloads)
            downloads = Gtk::make_managed<Gtk::Box>();
        downloads->set_valign(Gtk::Align::CENTER);
        return downloads;
    }
    case TopBarElement::notices: {
        auto* bell = Gtk::make_managed<NoticeBell>(m_store);
        bell->set_valign(Gtk::Align::CENTER);
        return bell;
    }
    case TopBarElement::agentsButton: {
        Gtk::Widget* agents = WindowSlots::topBarAgentsButton ? WindowSlots::topBarAgentsButton(m_store, m_settings) : nullptr;
        return framed(agents ? agents : Gtk::make_managed<Gtk::Box>(), 28, 26);
    }
    case TopBarElement::sleepingMascot: {
        auto* mascot = Gtk::make_managed<ZidoreView>(17, ZidoreLook { 0, 0.6 }, false, ZidoreMood::sleeping, m_settings);
        auto* frame = framed(mascot, 28, 26);
        setTooltip(*frame, L("Narvés en veille"));
        setAccessibleName(*frame, L("Narvés en veille"));
        return frame;
    }
    case TopBarElement::privateMode:
        m_private = icon("theatermasks", "", [this] {
            if (m_store.privateMode.get())
                m_store.exitPrivateMode(BrowserStore::Animated::yes);
            else
                m_store.enterPrivateMode();
        });
        setAccessibleName(*m_private, L("Navigation privée"));
        return m_private;
    case TopBarElement::settings: {
        auto* settings = icon("gearshape", "", [] { openSettingsLink(); });
        setAccessibleName(*settings, L("Réglages"));
        return settings;
    }
    }
    return Gtk::make_managed<Gtk::Box>();
}

// Brings the chips in line with the current tabs while reusing widgets. With chips A, B, C and
// tabs C, A, D: C and A are reused, D gets a new chip, B is removed, then C goes to the start, A
// after C and D after A.
void TopBarView::rebuildChips()
{
    if (!m_chipRow)
        return;
    auto tabs = m_store.currentTabs();
    std::vector<Uuid> ids;
    for (const auto& tab : tabs)
        ids.push_back(tab->id);
    // Each chip refreshes its own title and icon, so the same IDs in the same order leave nothing
    // to do here.
    if (ids == m_chipIDs && m_chips.size() == tabs.size())
        return;
    m_chipIDs = ids;
    // Chips whose tab is still here keep their state; the others go.
    std::vector<TopTabChip*> chips;
    for (const auto& tab : tabs) {
        TopTabChip* chip = nullptr;
        for (auto* existing : m_chips) {
            if (existing->tab() == tab)
                chip = existing;
        }
        chips.push_back(chip ? chip : Gtk::make_managed<TopTabChip>(m_store, tab));
    }
    // Unwanted chips leave before the ordering starts. Removal destroys them, yet m_chips lists
    // them until it is replaced at the end, so nothing in between may follow those pointers.
    for (auto* old : m_chips) {
        if (std::find(chips.begin(), chips.end(), old) == chips.end())
            m_chipRow->remove(*old);
    }
    // Put the kept and new chips in the tab order.
    Gtk::Widget* previous = nullptr;
    for (auto* chip : chips) {
        // A kept chip must be reordered and a new one inserted, as GTK refuses to insert a widget
        // that already has a parent.
        bool placed = chip->get_parent() == m_chipRow;
        if (placed && previous)
            m_chipRow->reorder_child_after(*chip, *previous);
        else if (placed)
            m_chipRow->reorder_child_at_start(*chip);
        else if (previous)
            m_chipRow->insert_child_after(*chip, *previous);
        else
            m_chipRow->insert_child_at_start(*chip);
        previous = chip;
    }
    m_chips = std::move(chips);
}

void TopBarView::rebuildFavorites()
{
    if (!m_favorites)
        return;
    while (auto* child = m_favorites->get_first_child())
        m_favorites->remove(*child);
    m_favoriteButtons.clear();
    const auto& favorites = m_store.favorites.get();
    size_t count = topBarFavoriteCount(favorites.size(), m_settings.showEssentials.get());
    for (size_t index = 0; index < count; ++index) {
        // Copied, because the press handler outlives this loop and the store's list may change
        // before the press.
        Favorite favorite = favorites[index];
        auto* face = Gtk::make_managed<FaviconView>(faviconHost(favorite.url), favorite.title, 16);
        auto* button = makePressableButton(face, favorite.title, [this, favorite] { m_store.openFavorite(favorite); });
        button->set_size_request(26, 26);
        button->add_css_class("vn-top-favorite");
        m_favorites->append(*button);
        m_favoriteButtons.push_back(button);
    }
}

void TopBarView::bindActiveTab()
{
    m_tabConnections.clear();
    if (auto tab = m_store.activeTab()) {
        m_tabConnections += tab->canGoBack.changed().connect([this] { updateNavigation(); });
        m_tabConnections += tab->canGoForward.changed().connect([this] { updateNavigation(); });
    }
    // The signals tell of changes only, so the present state is read once here, also when there is
    // no tab.
    updateNavigation();
}

void TopBarView::updateNavigation()
{
    auto tab = m_store.activeTab();
    bool canGoBack = tab && tab->canGoBack.get();
    bool canGoForward = tab && tab->canGoForward.get();
    if (m_back) {
        // Only the look and the spoken state change: the button stays sensitive and its press
        // still reaches the controller.
        m_back->set_opacity(canGoBack ? 1 : 0.4);
        // Dimmed, it is heard as unavailable.
        gtk_accessible_update_state(GTK_ACCESSIBLE(m_back->gobj()), GTK_ACCESSIBLE_STATE_DISABLED, canGoBack ? FALSE : TRUE, -1);
    }
    if (m_forward) {
        m_forward->set_opacity(canGoForward ? 1 : 0.4);
        gtk_accessible_update_state(GTK_ACCESSIBLE(m_forward->gobj()), GTK_ACCESSIBLE_STATE_DISABLED, canGoForward ? FALSE : TRUE, -1);
    }
}

void TopBarView::updateToggles()
{
    if (m_dropzone)
        m_dropzone->setActive(m_store.showDropzone.get());
    // Lit only when the second pane's ID leads to a tab; an ID alone is not enough.
    if (m_split)
        m_split->setActive(m_store.tabWithID(m_store.secondaryID.get()) != nullptr);
    if (m_private) {
        bool on = m_store.privateMode.get();
        m_private->setActive(on);
        m_private->symbol().setSymbolName(on ? "theatermasks.fill" : "theatermasks");
    }
}

}
