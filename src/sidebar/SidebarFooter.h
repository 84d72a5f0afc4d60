// The footer row of the sidebar: the pinned tools, the space strip, the
// profile menu slot, the mascot slot, the private-mode exit and the "Plus"
// menu. It keeps nothing: it rebuilds from the pins and the store's flags.
#pragma once

#include "sidebar/AttachedPopover.h"
#include "sidebar/FooterItem.h"
#include "sidebar/IdleUpdate.h"
#include "platform/Connections.h"

#include <giomm/simpleaction.h>
#include <gtkmm/box.h>
#include <gtkmm/popovermenu.h>

namespace vantrel {

class BrowserStore;
class ChromeIconButton;
class SettingsStore;
class WorkspaceStrip;

class SidebarFooter : public Gtk::Box {
public:
    SidebarFooter(BrowserStore& store, SettingsStore& settings, std::function<void()> openSettings = {});
    ~SidebarFooter() override;

    void pin(FooterItem item);
    void unpin(FooterItem item);
    void resetPins();

    // The tool buttons in row order.
    const std::vector<ChromeIconButton*>& toolButtons() const { return m_toolButtons; }
    ChromeIconButton* exitPrivateButton() const { return m_exitPrivate; }
    WorkspaceStrip& strip() { return *m_strip; }
    Gtk::Box& profileMenuSlot() { return *m_profileSlot; }
    Gtk::Box& mascotSlot() { return *m_mascotSlot; }
    // The agents' mascot, installed by the agents (a new managed widget).
    static inline std::function<Gtk::Widget*()> mascotFactory;

    // Applies a pending rebuild now (tests).
    void flush() { m_update.flush(); }

private:
    void rebuild();
    void installActions();
    void showUnpinMenu(Gtk::Widget& button, FooterItem item);

    BrowserStore& m_store;
    SettingsStore& m_settings;
    std::function<void()> m_openSettings;
    Gtk::Box* m_tools { nullptr };
    WorkspaceStrip* m_strip { nullptr };
    Gtk::Box* m_profileSlot { nullptr };
    Gtk::Box* m_mascotSlot { nullptr };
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
