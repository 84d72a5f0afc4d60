// The menu commands of the main windows as application actions ("app.<id>")
// with their keyboard accelerators taken from the user's shortcuts, and two
// menu models over them: the primary menu of the window's header and the
// menu bar the desktop shows where it has one. Labels that name what an item
// will do next and the accelerators are rebuilt whenever the shortcuts or
// the three settings behind those labels change.
#pragma once

#include "shell/CommandActions.h"
#include "shell/KeyCombo.h"

#include <giomm/menu.h>
#include <giomm/simpleaction.h>
#include <gtkmm/application.h>
#include <sigc++/trackable.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class BrowserStore;
class SettingsStore;
class Shortcuts;

class QuilmCommands : public sigc::trackable {
public:
    QuilmCommands(const Glib::RefPtr<Gtk::Application>& application, BrowserStore& browser, SettingsStore& settings, Shortcuts& shortcuts);

    Glib::RefPtr<Gio::Menu> primaryMenu() const { return m_primaryMenu; }
    Glib::RefPtr<Gio::Menu> menuBar() const { return m_menuBar; }
    CommandActions& actions() { return m_actions; }

    // Rebuilds the labels, the accelerators and which commands can run.
    void refresh();

    // The toolkit's accelerator for a combination ("<Control><Shift>t"), or
    // none for a key it cannot name.
    static std::optional<std::string> accelerator(const KeyCombo& combo);

    // A key that a command answers to beside its shortcut, as browsers on
    // this system do (Alt+Left goes back, F5 reloads), unless some shortcut
    // of the table, the person's own included, already uses it.
    struct StandardKey {
        std::string shortcutID;
        std::string accelerator;
    };
    static const std::vector<StandardKey>& standardKeys();
    // The toolkit's own spelling of an accelerator, for comparing two.
    static std::string canonicalAccelerator(const std::string& text);

private:
    void addActions();
    void rebuildMenus();
    void updateAccelerators();

    Glib::RefPtr<Gtk::Application> m_application;
    SettingsStore& m_settings;
    Shortcuts& m_shortcuts;
    CommandActions m_actions;
    std::map<std::string, Glib::RefPtr<Gio::SimpleAction>> m_gioActions;
    Glib::RefPtr<Gio::Menu> m_primaryMenu;
    Glib::RefPtr<Gio::Menu> m_menuBar;
};

}
