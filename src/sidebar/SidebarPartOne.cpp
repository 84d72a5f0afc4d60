/*
 * Stacks the tab-related part of the sidebar in one vertical box and ties it to the store and the
 * settings. The constructor builds the sections from top to bottom, subscribes to two preferences
 * and the private-mode flag, then calls update() once so that the first display already matches
 * them. From then on update() changes visibility only, while flush() is passed on to three parts
 * that hold pending work. A text dropped on the tools row is resolved to a tab, which then moves
 * to the end.
 */
#include "sidebar/SidebarPartOne.h"

#include "browser/BrowserStore.h"
#include "sidebar/ClearTabsButton.h"
#include "sidebar/EssentialsGrid.h"
#include "sidebar/FavoriteTrashZone.h"
#include "sidebar/NewTabRow.h"
#include "sidebar/OrganizeButton.h"
#include "sidebar/SidebarDragState.h"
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

SidebarPartOne::SidebarPartOne(BrowserStore& store, SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8)
    , m_store(store)
    , m_settings(settings)
{
    installSidebarStylesheet();
    add_css_class("vn-sidebar");

    auto* drag = Gtk::make_managed<WindowDragArea>();
    drag->set_size_request(-1, 14);
    drag->set_vexpand(false);
    append(*drag);

    m_essentials = Gtk::make_managed<EssentialsGrid>(store);
    append(*m_essentials);

    m_header = Gtk::make_managed<WorkspaceHeader>(store, settings);
    append(*m_header);

    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_vexpand(true);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // The list never scrolls sideways: its content sets the width, and a scrollbar appears only
    // when the height runs out.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_vexpand(true);
    // The rows take the keyboard; the scroller itself would be a silent,
    // nameless stop for Tab and a screen reader.
    scroller->set_focusable(false);
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    list->set_margin_start(8);
    list->set_margin_end(8);
    list->set_margin_bottom(12);

    auto* tools = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    tools->add_css_class("vn-tools-row");
    tools->set_halign(Gtk::Align::END);
    tools->set_margin_end(6);
    m_organize = Gtk::make_managed<OrganizeButton>(store);
    tools->append(*m_organize);
    tools->append(*Gtk::make_managed<ClearTabsButton>(store));
    // The result goes back to the toolkit unchanged, so a text that moves nothing counts as a
    // refused drop. The hover callback is empty: this row shows no highlight.
    tools->add_controller(makeTextDropTarget([this](const std::string& text) { return acceptToolsRowDrop(text); }, [](bool) {}));
    list->append(*tools);

    m_newTab = Gtk::make_managed<NewTabRow>(store);
    list->append(*m_newTab);
    m_tabs = Gtk::make_managed<TabList>(store);
    list->append(*m_tabs);
    scroller->set_child(*list);
    overlay->set_child(*scroller);
    m_trash = Gtk::make_managed<FavoriteTrashZone>(store, SidebarDragState::shared());
    overlay->add_overlay(*m_trash);
    append(*overlay);

    m_strip = Gtk::make_managed<WorkspaceStrip>(store);
    m_strip->set_margin_bottom(8);
    m_strip->set_margin_start(10);
    m_strip->set_margin_end(10);
    append(*m_strip);

    m_connections += settings.threadMode.changed().connect([this] { update(); });
    m_connections += settings.showSpaceHeader.changed().connect([this] { update(); });
    m_connections += store.privateMode.changed().connect([this] { update(); });
    // Dereferences m_organize and m_header, so it must come after both are built.
    update();
}

SidebarPartOne::~SidebarPartOne()
{
    // The handlers capture this, so they are cut before the widget is torn down.
    m_connections.clear();
}

void SidebarPartOne::update()
{
    m_organize->set_visible(m_settings.threadMode.get());
    // The private header is always shown, so the private list is named.
    m_header->set_visible(m_settings.showSpaceHeader.get() || m_store.privateMode.get());
}

void SidebarPartOne::flush()
{
    m_essentials->flush();
    m_tabs->flush();
    m_strip->switcher().flush();
}

bool SidebarPartOne::acceptToolsRowDrop(const std::string& text)
{
    auto id = droppedID(text);
    auto tab = id ? m_store.tabWithID(id) : nullptr;
    if (!tab)
        return false;
    // A copy of the list, not a reference: comparing it after the move is how a change is
    // detected, and a drop that leaves the list as it was returns false.
    auto before = m_store.currentTabs();
    m_store.moveTab(*id, std::nullopt);
    return m_store.currentTabs() != before;
}

}
