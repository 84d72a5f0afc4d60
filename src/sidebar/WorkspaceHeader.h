// The line that names the current space: its icon, its name (renamed in
// place by a double click or the menu), the thread-mode toggle and the
// space's menu; in private mode the private variant instead. Follows the
// store's spaces, current space and private mode.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/stack.h>

#include <memory>
#include <string>
#include <vector>

namespace vantrel {

class BrowserStore;
class PrivateHeader;
class SettingsStore;
class SpaceIcon;
class Workspace;

class WorkspaceHeader : public Gtk::Box {
public:
    WorkspaceHeader(BrowserStore& store, SettingsStore& settings);
    ~WorkspaceHeader() override;

    // Renaming: starts on the space shown now; a commit renames that space
    // only (an empty draft keeps its name); a change of space or of private
    // mode ends it without renaming anything.
    void startRenaming();
    void setDraft(const std::string& draft);
    void commitRenaming();
    bool renaming() const { return m_renaming; }

    // The menu's items as shown now: labels, "" for a separator.
    std::vector<std::string> menuLabels() const;
    // Runs a menu action by name ("rename", "edit", "new", "delete",
    // "tint-none", "tint-<preset id>").
    void activateMenuAction(const std::string& name);

    bool showsPrivateVariant() const;
    Gtk::Label& nameLabel() { return *m_name; }

private:
    void update();
    void rebuildMenu();
    void endRenaming();
    void setTint(std::optional<std::string> tint);

    BrowserStore& m_store;
    Gtk::Stack* m_stack { nullptr };
    SpaceIcon* m_icon { nullptr };
    Gtk::Label* m_name { nullptr };
    Gtk::Entry* m_field { nullptr };
    Gtk::MenuButton* m_menuButton { nullptr };
    PrivateHeader* m_private { nullptr };
    Glib::RefPtr<Gio::SimpleActionGroup> m_actions;
    bool m_renaming { false };
    std::weak_ptr<Workspace> m_renamed;
    std::weak_ptr<Workspace> m_shown;
    Connections m_connections;
    Connections m_workspaceConnections;
};

}
