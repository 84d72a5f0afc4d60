// The footer row of the sidebar: the pinned tools, the space strip, the
// profile menu (from two profiles), the agents' mascot (a button that opens
// their panel, or the sleeping mascot while they are off), the private-mode
// exit and the "Plus" menu. It keeps nothing: it rebuilds from the pins, the
// settings, the profile list and the store's flags.
#pragma once

#include "sidebar/AttachedPopover.h"
#include "sidebar/FooterItem.h"
#include "sidebar/IdleUpdate.h"
#include "platform/Connections.h"

#include <giomm/simpleaction.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/revealer.h>
#include <gtkmm/popovermenu.h>

namespace vantrel {

class AgentEngine;
class AgentMascotView;
class BrowserStore;
class ChromeIconButton;
class ProfileDirectory;
class ProfileMenu;
class SettingsStore;
class WorkspaceStrip;
class ZidoreView;

class SidebarFooter : public Gtk::Box {
public:
    SidebarFooter(BrowserStore& store, SettingsStore& settings, std::function<void()> openSettings = {});
    // With the agent engine and the profile list it shows (tests).
    SidebarFooter(BrowserStore& store, SettingsStore& settings, AgentEngine& engine, ProfileDirectory& profiles,
        std::function<void()> openSettings = {});
    ~SidebarFooter() override;

    void pin(FooterItem item);
    void unpin(FooterItem item);
    void resetPins();

    // The tool buttons in row order.
    const std::vector<ChromeIconButton*>& toolButtons() const { return m_toolButtons; }
    ChromeIconButton* exitPrivateButton() const { return m_exitPrivate; }
    WorkspaceStrip& strip() { return *m_strip; }
    Gtk::Box& profileMenuSlot() { return *m_profileSlot; }
    ProfileMenu& profileMenu() { return *m_profileMenu; }
    Gtk::Box& mascotSlot() { return *m_mascotSlot; }
    // The agents' button (the active agent's mascot) and the sleeping
    // mascot; at most one of them shows.
    Gtk::Button& mascotButton() { return *m_mascotButton; }
    AgentMascotView& mascot() { return *m_mascot; }
    Gtk::Widget& sleepingMascot() { return *m_sleeping; }
    ZidoreView& sleepingZidore() { return *m_sleepingZidore; }

    // Applies a pending rebuild now (tests).
    void flush() { m_update.flush(); }

private:
    void rebuild();
    void updateMascot();
    void updateProfileMenu();
    void installActions();
    void showUnpinMenu(Gtk::Widget& button, FooterItem item);

    BrowserStore& m_store;
    SettingsStore& m_settings;
    std::function<void()> m_openSettings;
    Gtk::Box* m_tools { nullptr };
    WorkspaceStrip* m_strip { nullptr };
    AgentEngine& m_engine;
    ProfileDirectory& m_profiles;
    Gtk::Box* m_profileSlot { nullptr };
    ProfileMenu* m_profileMenu { nullptr };
    Gtk::Box* m_mascotSlot { nullptr };
    Gtk::Button* m_mascotButton { nullptr };
    AgentMascotView* m_mascot { nullptr };
    Gtk::Revealer* m_sleeping { nullptr };
    ZidoreView* m_sleepingZidore { nullptr };
    Gtk::Box* m_exitSlot { nullptr };
    Gtk::Widget* m_more { nullptr };
    std::vector<ChromeIconButton*> m_toolButtons;
    ChromeIconButton* m_exitPrivate { nullptr };
    AttachedPopover<Gtk::PopoverMenu> m_unpinMenu;
    std::vector<Glib::RefPtr<Gio::SimpleAction>> m_pinActions;
    IdleUpdate m_update { [this] { rebuild(); } };
    Connections m_connections;
};

}
