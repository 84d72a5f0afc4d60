// The sidebar's working heart, assembled for the browser window's sidebar
// slot, top to bottom: a window drag strip, the essentials grid, the space
// header (or its private variant), the scrolling tab list (tools row with
// "Ranger" and "Effacer", the new-tab row, one tree per top-level tab, the
// favourites' trash zone over its bottom) and the space strip.
//
// The window installs it once at start:
//   WindowSlots::sidebar = [](BrowserStore& b, SettingsStore& s, bool) {
//       return Gtk::make_managed<SidebarPartOne>(b, s);
//   };
// and, while the shell keeps its own drag watcher, forwards the dragged tab:
//   SidebarDragState::shared().draggingTab.changed().connect(...)
// The navigation row, the address pill, the library shortcuts, the activity
// area and the footer join it with the rest of the sidebar.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/box.h>

namespace vantrel {

class BrowserStore;
class EssentialsGrid;
class FavoriteTrashZone;
class NewTabRow;
class OrganizeButton;
class SettingsStore;
class TabList;
class WorkspaceHeader;
class WorkspaceStrip;

class SidebarPartOne : public Gtk::Box {
public:
    SidebarPartOne(BrowserStore& store, SettingsStore& settings);
    ~SidebarPartOne() override;

    EssentialsGrid& essentials() { return *m_essentials; }
    WorkspaceHeader& header() { return *m_header; }
    TabList& tabList() { return *m_tabs; }
    NewTabRow& newTabRow() { return *m_newTab; }
    FavoriteTrashZone& trashZone() { return *m_trash; }
    WorkspaceStrip& strip() { return *m_strip; }
    OrganizeButton& organizeButton() { return *m_organize; }

    // Applies every pending rebuild now (tests and snapshots).
    void flush();

    // A tab id dropped on the tools row makes that tab the last top-level
    // tab. Returns whether it moved.
    bool acceptToolsRowDrop(const std::string& text);

private:
    void update();

    BrowserStore& m_store;
    SettingsStore& m_settings;
    EssentialsGrid* m_essentials { nullptr };
    WorkspaceHeader* m_header { nullptr };
    TabList* m_tabs { nullptr };
    NewTabRow* m_newTab { nullptr };
    FavoriteTrashZone* m_trash { nullptr };
    WorkspaceStrip* m_strip { nullptr };
    OrganizeButton* m_organize { nullptr };
    Connections m_connections;
};

}
