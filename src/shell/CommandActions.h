// What each menu command does: one operation of the browser state, the
// settings, the web layer, the agents, the TV mode or the diagnostics. The
// items keep no state; the work is done by the shared stores.
//
// Commands whose work belongs to a subsystem that is not part of the program
// yet (reader mode, Media Pin, captures, the TV mode, the agents) run a
// handler that subsystem installs. No command is ever disabled: until its
// handler is there, a command says so in an honest toast, after the same
// checks it makes once it works (a page command first needs a web page).
#pragma once

#include "browser/Toast.h"

#include <sigc++/signal.h>

#include <functional>
#include <map>
#include <string>

namespace vantrel {

class BrowserStore;
class SettingsStore;

class CommandActions {
public:
    using Handler = std::function<void(BrowserStore&)>;

    // Installed once at start by the layer that does the work. For
    // "reader", "mediaPin", "shot" and "shotFull" the handler is only called
    // for an active web page that has a web view; otherwise the command shows
    // "Ouvrez d'abord une page web." itself.
    static void setHandler(const std::string& action, Handler handler);
    static void removeHandler(const std::string& action);
    // Emitted when a handler is installed or removed, so menus can update
    // which commands are available.
    static sigc::signal<void()>& handlersChanged();

    CommandActions(BrowserStore& browser, SettingsStore& settings);

    // Whether the action is one of the program's commands (every menu item
    // is; none is ever greyed out).
    bool isAvailable(const std::string& action) const;
    // Runs the action; an unknown one does nothing.
    void run(const std::string& action);

    // Whether the command is the window's own or its part installed it.
    bool hasHandler(const std::string& action) const;

private:
    void addBuiltIns();
    void runPageCommand(const std::string& action);
    // Runs the installed handler.
    void runInstalled(const std::string& action);

    BrowserStore& m_browser;
    SettingsStore& m_settings;
    std::map<std::string, std::function<void()>> m_builtIn;
};

}
