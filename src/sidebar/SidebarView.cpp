/*
 * Builds the full sidebar and keeps it in step with the store and the settings. Two refresh paths
 * run side by side: update() applies section visibility at once, while updateNavigation()
 * refreshes the back, forward and reload buttons and is normally scheduled through
 * m_navigationUpdate. The constructor builds all the children first, then subscribes, then runs
 * both methods once, because they dereference the child pointers without checks. Clicks on the
 * navigation buttons look up the active tab at that moment, so they need no rewiring when the
 * selection changes.
 */
#include "sidebar/SidebarView.h"

#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "browser/TabController.h"
#include "design/Accessibility.h"
#include "design/ChromeIconButton.h"
#include "design/ShortcutLabels.h"
#include "design/SymbolImage.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "platform/Localize.h"
#include "platform/SettingsLink.h"
#include "sidebar/AddressPill.h"
#include "sidebar/ClearTabsButton.h"
#include "sidebar/EssentialsGrid.h"
#include "sidebar/FavoriteTrashZone.h"
#include "sidebar/LibraryShortcuts.h"
#include "sidebar/NewTabRow.h"
#include "sidebar/OrganizeButton.h"
#include "sidebar/SidebarActivity.h"
#include "sidebar/SidebarDragState.h"
#include "sidebar/SidebarFooter.h"
#include "sidebar/SidebarStylesheet.h"
#include "sidebar/SidebarWidgets.h"
#include "sidebar/TabList.h"
#include "sidebar/WindowDragArea.h"
#include "sidebar/WorkspaceHeader.h"
#include "sidebar/WorkspaceStrip.h"
#include "sidebar/WorkspaceSwitcher.h"
#include "storage/SettingsStore.h"

#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

namespace vantrel {

namespace {

// Opacity of the back and forward buttons when the active tab has no history in that direction, or
// when there is no active tab.
constexpr double dimmedOpacity = 0.35;

// Runs `command` on the active tab's web view; nothing without one.
void withActiveController(BrowserStore& store, const std::function<void(TabController&)>& command)
{
    auto tab = store.activeTab();
    if (tab && tab->controller)
        command(*tab->controller);
}

}

// Private mode overrides two preferences downwards and one upwards. With all the settings on, it
// turns off essentials and libraryShortcuts; with showSpaceHeader off, it still gives
// workspaceHeader true. The remaining fields copy their setting.
SidebarSections SidebarSections::from(const SettingsStore& settings, bool privateMode)
{
    return SidebarSections {
        .extensionBar = settings.showExtensionsBar.get(),
        .essentials = !privateMode && settings.showEssentials.get(),
        // The private header names the private list, so it always shows.
        .workspaceHeader = settings.showSpaceHeader.get() || privateMode,
        .libraryShortcuts = !privateMode && settings.showLibraryChips.get(),
        .tabTools = settings.showTabTools.get(),
        .activity = settings.showActivity.get(),
        .homeButton = settings.showHomeButton.get(),
        .navButtons = settings.showNavButtons.get(),
    };
}

SidebarView::SidebarView(BrowserStore& store, SettingsStore& settings, bool floating, NotebookStore* notebook,
    LogbookStore* logbook)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12)
    , m_store(store)
    , m_settings(settings)
    , m_floating(floating)
{
    installSidebarStylesheet();
    add_css_class("vn-sidebar");
    add_css_class("vn-sidebar-view");
    set_margin_bottom(8);

    // Sets the button pointers that update() and updateNavigation() use later, besides returning
    // the row.
    append(*buildNavigationRow());
    m_pill = Gtk::make_managed<AddressPill>(store, settings);
    append(*m_pill);
    // The extension bar joins here when extensions land.
    m_extensionBar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    m_extensionBar->add_css_class("vn-extension-bar");
    append(*m_extensionBar);
    m_essentials = Gtk::make_managed<EssentialsGrid>(store);
    append(*m_essentials);
    m_header = Gtk::make_managed<WorkspaceHeader>(store, settings);
    append(*m_header);
    // A null library store falls back to the shared one, each store on its own, so a caller may
    // replace just one of them.
    append(*buildTabList(notebook ? *notebook : NotebookStore::shared(), logbook ? *logbook : LogbookStore::shared()));
    m_activity = Gtk::make_managed<SidebarActivity>(store, settings);
    append(*m_activity);
    m_footer = Gtk::make_managed<SidebarFooter>(store, settings, [] { openSettingsLink(); });
    append(*m_footer);

    // One handler serves all the sources: update() recomputes each section from scratch, so it
    // doesn't need to know which value changed.
    auto changed = [this] { update(); };
    // Lists the preferences that update() reads, directly or through SidebarSections::from(). One
    // that is read there but left out here would take effect only at the next unrelated change.
    // The braced list also requires them all to have the same type.
    for (auto* preference : { &settings.showExtensionsBar, &settings.showEssentials, &settings.showSpaceHeader,
             &settings.showActivity, &settings.showLibraryChips, &settings.showTabTools, &settings.showNavButtons,
             &settings.showHomeButton, &settings.sidebarOnRight, &settings.threadMode })
        m_connections += preference->changed().connect(changed);
    m_connections += store.privateMode.changed().connect(changed);
    m_connections += store.secondaryID.changed().connect(changed);
    // A store change may affect both paths: the split badge depends on a tab still existing, and
    // the active tab may be a different one.
    m_connections += store.changes().connect([this](const BrowserStoreChange&) {
        update();
        m_navigationUpdate.schedule();
    });
    m_connections += store.selectedID.changed().connect([this] { m_navigationUpdate.schedule(); });
    m_connections += store.focusedPane.changed().connect([this] { m_navigationUpdate.schedule(); });
    // The subscriptions report later changes only, so the starting state is applied by hand. The
    // second call also attaches the handlers to the first active tab.
    update();
    updateNavigation();
}

SidebarView::~SidebarView()
{
    // Handlers in both sets capture this, so they are dropped before the children and the members
    // go.
    m_connections.clear();
    m_tabConnections.clear();
}

Gtk::Widget* SidebarView::buildNavigationRow()
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 1);
    row->add_css_class("vn-navigation-row");
    row->set_size_request(-1, 30);
    row->set_margin_top(6);
    row->set_margin_end(8);
    row->set_valign(Gtk::Align::CENTER);
    // The gaps of the row are the window's drag strip; the buttons are not.
    m_leadingGap = Gtk::make_managed<WindowDragArea>();
    m_leadingGap->set_vexpand(false);
    row->append(*m_leadingGap);
    // This gap takes all the spare width and so pushes the buttons after it to the far end of the
    // row.
    auto* spacer = Gtk::make_managed<WindowDragArea>();
    spacer->set_hexpand(true);
    spacer->set_vexpand(false);
    row->append(*spacer);

    // The lambdas below capture this alias by reference, which binds them to the store itself and
    // not to the local name. They stay valid after the method returns, as long as the store
    // outlives the buttons.
    auto& store = m_store;
    // The icon depends on m_floating, which is fixed for the life of the view, so it is chosen
    // once. The help text starts empty here and for the home button, and nameShortcuts fills in
    // both.
    m_sidebarButton = Gtk::make_managed<ChromeIconButton>(m_floating ? "pin.fill" : "sidebar.left", std::string(), false, 13,
        [&store] { store.perform(Animation::spring(0.45, 0.86), [&store] { store.toggleSidebar(); }); });
    row->append(*m_sidebarButton);
    m_home = Gtk::make_managed<ChromeIconButton>("house", std::string(), false, 13, [&store] { store.goHome(); });
    row->append(*m_home);
    // The tooltips name the shortcuts as the menus do, and follow them.
    auto nameShortcuts = [this] {
        m_sidebarButton->setHelp(ShortcutLabels::titled(m_floating ? L("Garder la barre affichée") : L("Masquer la barre"), "compact"));
        m_home->setHelp(ShortcutLabels::titled(L("Accueil"), "home"));
    };
    nameShortcuts();
    // Stored with the other connections because the lambda captures this and the shortcut labels'
    // signal is not owned by this view.
    m_connections += ShortcutLabels::changed().connect(nameShortcuts);

    m_navGroup = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 1);
    m_back = Gtk::make_managed<ChromeIconButton>("chevron.left", L("Précédent"), false, 13,
        [&store] { withActiveController(store, [](TabController& controller) { controller.goBack(); }); });
    m_forward = Gtk::make_managed<ChromeIconButton>("chevron.right", L("Suivant"), false, 13,
        [&store] { withActiveController(store, [](TabController& controller) { controller.goForward(); }); });
    // Loading is read at the click, not when the button is built, so one button both stops and
    // reloads. updateNavigation() picks the matching symbol.
    m_reload = Gtk::make_managed<ChromeIconButton>("arrow.clockwise", L("Recharger"), false, 13, [&store] {
        auto tab = store.activeTab();
        if (!tab || !tab->controller)
            return;
        if (tab->isLoading.get())
            tab->controller->stop();
        else
            tab->controller->reload();
    });
    m_navGroup->append(*m_back);
    m_navGroup->append(*m_forward);
    m_navGroup->append(*m_reload);
    row->append(*m_navGroup);

    return row;
}

Gtk::Widget* SidebarView::buildTabList(NotebookStore& notebook, LogbookStore& logbook)
{
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_vexpand(true);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Vertical scrolling only: the content sets the width, so the rows are never cut off behind a
    // horizontal scroll.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    // The rows take the keyboard; the scroller itself would be a silent,
    // nameless stop for Tab and a screen reader.
    scroller->set_focusable(false);
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    list->set_margin_start(8);
    list->set_margin_end(8);
    list->set_margin_bottom(12);

    m_library = Gtk::make_managed<LibraryShortcuts>(m_store, notebook, logbook);
    m_library->set_margin_bottom(4);
    list->append(*m_library);

    m_tools = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    m_tools->add_css_class("vn-tools-row");
    m_tools->set_size_request(-1, 24);
    m_tools->set_margin_start(10);
    m_tools->set_margin_end(10);
    auto* hairline = Gtk::make_managed<Gtk::Box>();
    hairline->add_css_class("vn-hairline");
    hairline->set_size_request(-1, 1);
    hairline->set_hexpand(true);
    hairline->set_valign(Gtk::Align::CENTER);
    m_tools->append(*hairline);
    auto* split = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    split->add_css_class("vn-split-badge");
    split->set_valign(Gtk::Align::CENTER);
    split->append(*Gtk::make_managed<SymbolImage>("rectangle.split.2x1", 10, FontWeight::semibold));
    split->append(*makeLabel(L("Côte à côte"), uiFontName(FontWeight::semibold), 10));
    setAccessibleName(*split, L("Vue côte à côte"));
    // Kept because the badge's visibility follows the secondary tab, separately from the rest of
    // the tools row.
    m_splitBadge = split;
    m_tools->append(*split);
    m_organize = Gtk::make_managed<OrganizeButton>(m_store);
    m_tools->append(*m_organize);
    m_tools->append(*Gtk::make_managed<ClearTabsButton>(m_store));
    // A local copy of the pointer lets the hover callback below do without capturing this.
    auto* tools = m_tools;
    m_tools->add_controller(makeTextDropTarget([this](const std::string& text) {
        acceptToolsRowDrop(text);
        // Accepted whatever it carried: a text that is no tab changes nothing.
        return true;
    }, [tools](bool hovering) {
        if (hovering)
            tools->add_css_class("vn-drop-hover");
        else
            tools->remove_css_class("vn-drop-hover");
    }));
    list->append(*m_tools);

    m_newTab = Gtk::make_managed<NewTabRow>(m_store);
    list->append(*m_newTab);
    m_tabs = Gtk::make_managed<TabList>(m_store);
    list->append(*m_tabs);
    scroller->set_child(*list);
    overlay->set_child(*scroller);
    // An overlay child is drawn over the scrolled list and takes no room from it, so the rows
    // don't shift when the zone appears.
    overlay->add_overlay(*Gtk::make_managed<FavoriteTrashZone>(m_store, SidebarDragState::shared()));
    return overlay;
}

void SidebarView::setExtensionBar(Gtk::Widget& bar)
{
    // The slot holds one bar at a time. update() looks only at the first child, so an old bar left
    // in front would decide the visibility in place of the new one.
    while (auto* child = m_extensionBar->get_first_child())
        m_extensionBar->remove(*child);
    m_extensionBar->append(bar);
    // The bar can hide or show itself without a preference changing, and the slot has to follow.
    m_connections += bar.property_visible().signal_changed().connect([this] { update(); });
    update();
}

void SidebarView::update()
{
    auto sections = SidebarSections::from(m_settings, m_store.privateMode.get());
    auto* bar = m_extensionBar->get_first_child();
    // Three conditions must hold: the setting is on, a bar is in the slot, and the bar's own
    // visible flag is set. That flag doesn't depend on the parent, so hiding the slot can't keep
    // the bar from bringing it back.
    m_extensionBar->set_visible(sections.extensionBar && bar && bar->get_visible());
    m_essentials->set_visible(sections.essentials);
    m_header->set_visible(sections.workspaceHeader);
    m_library->set_visible(sections.libraryShortcuts);
    m_tools->set_visible(sections.tabTools);
    // Asks for the tab and not just the id, so an id that matches no tab leaves the badge hidden.
    m_splitBadge->set_visible(m_store.tabWithID(m_store.secondaryID.get()) != nullptr);
    m_organize->set_visible(m_settings.threadMode.get());
    m_activity->set_visible(sections.activity);
    m_home->set_visible(sections.homeButton);
    m_navGroup->set_visible(sections.navButtons);
    // A docked sidebar on the left gets 72 pixels; a floating one, or one on the right, gets 4.
    // The height stays -1, which leaves it to the widget.
    int gap = leadingGap(m_floating, m_settings.sidebarOnRight.get());
    m_leadingGap->set_size_request(gap, -1);
}

void SidebarView::updateNavigation()
{
    auto tab = m_store.activeTab();
    // Drops the previous tab's handlers before attaching new ones. Without this, each run would
    // add another set, and tabs that are no longer active would keep triggering refreshes.
    m_tabConnections.clear();
    if (tab) {
        // The handlers schedule a refresh and don't call this method directly, since it clears the
        // very connections they run from.
        auto schedule = [this] { m_navigationUpdate.schedule(); };
        m_tabConnections += tab->canGoBack.changed().connect(schedule);
        m_tabConnections += tab->canGoForward.changed().connect(schedule);
        m_tabConnections += tab->isLoading.changed().connect(schedule);
    }
    // Dimmed buttons stay clickable; they do nothing without history.
    bool canGoBack = tab && tab->canGoBack.get();
    bool canGoForward = tab && tab->canGoForward.get();
    m_back->set_opacity(canGoBack ? 1 : dimmedOpacity);
    m_forward->set_opacity(canGoForward ? 1 : dimmedOpacity);
    // Dimmed, it is heard as unavailable.
    gtk_accessible_update_state(GTK_ACCESSIBLE(m_back->gobj()), GTK_ACCESSIBLE_STATE_DISABLED, canGoBack ? FALSE : TRUE, -1);
    // DISABLED is the inverse of the history flag, hence the swapped TRUE and FALSE. The closing
    // -1 ends the variadic list and must stay last.
    gtk_accessible_update_state(GTK_ACCESSIBLE(m_forward->gobj()), GTK_ACCESSIBLE_STATE_DISABLED, canGoForward ? FALSE : TRUE, -1);
    // The cross stands for stopping a load, the arrow for reloading; with no active tab the arrow
    // shows.
    m_reload->symbol().setSymbolName(tab && tab->isLoading.get() ? "xmark" : "arrow.clockwise");
}

void SidebarView::flush()
{
    // Navigation goes first, then the sections from top to bottom. The space switcher sits inside
    // the footer's strip and has its own pending work, so it is flushed separately, after the
    // footer.
    m_navigationUpdate.flush();
    m_pill->flush();
    m_essentials->flush();
    m_tabs->flush();
    m_activity->flush();
    m_footer->flush();
    m_footer->strip().switcher().flush();
}

bool SidebarView::acceptToolsRowDrop(const std::string& text)
{
    auto id = droppedID(text);
    auto tab = id ? m_store.tabWithID(id) : nullptr;
    if (!tab)
        return false;
    auto before = m_store.currentTabs();
    // The lambda captures locals by reference and the comparison below reads its effect, so this
    // relies on perform() running it before returning.
    m_store.perform(Animation::spring(0.45, 0.86), [&] { m_store.moveTab(*id, std::nullopt); });
    // Requested for each drop that names a known tab, even if the order ends up the same.
    m_store.scheduleSessionSave();
    return m_store.currentTabs() != before;
}

}
