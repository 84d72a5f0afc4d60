// Makes the extensions' command shortcuts live in the application's
// windows: each combination an extension declares and the browser does not
// already use becomes an accelerator of the action
// "app.extension-command" aimed at that extension and command. Rebuilt
// when an extension comes or goes and when the browser's shortcuts change;
// a recording in the shortcut pane switches them off with the others.
#pragma once

#include <gtkmm/application.h>
#include <sigc++/trackable.h>

#include <functional>
#include <set>
#include <string>

namespace vantrel {

class Shortcuts;

class ExtensionCommandKeys : public sigc::trackable {
public:
    using Run = std::function<void(const std::string& extensionID, const std::string& command)>;

    ExtensionCommandKeys(Glib::RefPtr<Gtk::Application> application, Shortcuts* browser, Run run);
    ~ExtensionCommandKeys();

    ExtensionCommandKeys(const ExtensionCommandKeys&) = delete;
    ExtensionCommandKeys& operator=(const ExtensionCommandKeys&) = delete;

    static constexpr const char* actionName = "extension-command";
    // The detailed action a command's accelerator runs.
    static std::string detailedAction(const std::string& extensionID, const std::string& command);

    void refresh();

private:
    Glib::RefPtr<Gtk::Application> m_application;
    Shortcuts* m_browser;
    Run m_run;
    // The detailed actions given accelerators, to take them back.
    std::set<std::string> m_bound;
};

}
