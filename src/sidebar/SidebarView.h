// The whole sidebar of a browser window, top to bottom: the navigation row,
// the address pill, the extension bar, the essentials, the space header,
// the scrolling tab list (library shortcuts, tools row, new-tab row, the
// tab trees), the activity area and the footer. Each section follows its
// "show…" preference and private mode live. The window builds one docked
// and, while the sidebar is hidden, one floating instance.
#pragma once

#include "sidebar/IdleUpdate.h"
#include "platform/Connections.h"

#include <gtkmm/box.h>

namespace vantrel {

class AddressPill;
class BrowserStore;
class ChromeIconButton;
class EssentialsGrid;
class LibraryShortcuts;
class LogbookStore;
class NewTabRow;
class NotebookStore;
class OrganizeButton;
class SettingsStore;
class SidebarActivity;
class SidebarFooter;
class TabList;
class WorkspaceHeader;

// Which optional sections show, from the preferences and private mode.
struct SidebarSections {
    bool extensionBar { true };
    bool essentials { true };
    bool workspaceHeader { true };
    bool libraryShortcuts { true };
    bool tabTools { true };
    bool activity { true };
    bool homeButton { true };
    bool navButtons { true };

    static SidebarSections from(const SettingsStore& settings, bool privateMode);
    friend bool operator==(const SidebarSections&, const SidebarSections&) = default;
};

class SidebarView : public Gtk::Box {
public:
    // The library stores default to the profile's shared ones.
    SidebarView(BrowserStore& store, SettingsStore& settings, bool floating, NotebookStore* notebook = nullptr,
        LogbookStore* logbook = nullptr);
    ~SidebarView() override;

    // The docked sidebar on the left leaves room for the window's buttons.
    static int leadingGap(bool floating, bool sidebarOnRight) { return !floating && !sidebarOnRight ? 72 : 4; }

    bool floating() const { return m_floating; }
    ChromeIconButton& sidebarButton() { return *m_sidebarButton; }
    ChromeIconButton& homeButton() { return *m_home; }
    ChromeIconButton& backButton() { return *m_back; }
    ChromeIconButton& forwardButton() { return *m_forward; }
    ChromeIconButton& reloadButton() { return *m_reload; }
    AddressPill& addressPill() { return *m_pill; }
    Gtk::Box& extensionBarSlot() { return *m_extensionBar; }
    // Puts the extension bar in its slot; the slot shows while the setting
    // is on and the bar itself is visible (it hides with no extension).
    void setExtensionBar(Gtk::Widget& bar);
    EssentialsGrid& essentials() { return *m_essentials; }
    WorkspaceHeader& header() { return *m_header; }
    LibraryShortcuts& libraryShortcuts() { return *m_library; }
    Gtk::Box& toolsRow() { return *m_tools; }
    Gtk::Widget& splitBadge() { return *m_splitBadge; }
    TabList& tabList() { return *m_tabs; }
    SidebarActivity& activity() { return *m_activity; }
    SidebarFooter& footer() { return *m_footer; }

    // Applies every pending rebuild now (tests and snapshots).
    void flush();
    // A tab id dropped on the tools row makes that tab the last top-level
    // tab. Returns whether it moved.
    bool acceptToolsRowDrop(const std::string& text);

private:
    Gtk::Widget* buildNavigationRow();
    Gtk::Widget* buildTabList(NotebookStore& notebook, LogbookStore& logbook);
    void update();
    void updateNavigation();

    BrowserStore& m_store;
    SettingsStore& m_settings;
    const bool m_floating;
    Gtk::Widget* m_leadingGap { nullptr };
    ChromeIconButton* m_sidebarButton { nullptr };
    ChromeIconButton* m_home { nullptr };
    Gtk::Box* m_navGroup { nullptr };
    ChromeIconButton* m_back { nullptr };
    ChromeIconButton* m_forward { nullptr };
    ChromeIconButton* m_reload { nullptr };
    AddressPill* m_pill { nullptr };
    Gtk::Box* m_extensionBar { nullptr };
    EssentialsGrid* m_essentials { nullptr };
    WorkspaceHeader* m_header { nullptr };
    LibraryShortcuts* m_library { nullptr };
    Gtk::Box* m_tools { nullptr };
    Gtk::Widget* m_splitBadge { nullptr };
    OrganizeButton* m_organize { nullptr };
    NewTabRow* m_newTab { nullptr };
    TabList* m_tabs { nullptr };
    SidebarActivity* m_activity { nullptr };
    SidebarFooter* m_footer { nullptr };
    IdleUpdate m_navigationUpdate { [this] { updateNavigation(); } };
    Connections m_connections;
    Connections m_tabConnections;
};

}
