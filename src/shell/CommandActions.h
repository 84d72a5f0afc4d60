// What each menu command does: one operation of the browser state, the
// settings, the web layer, the agents, the TV mode or the diagnostics. The
// items keep no state; the work is done by the shared stores.
//
// Commands whose work belongs to a subsystem that is not part of the program
// yet (reader mode, Media Pin, captures, the TV mode, the agents) run a
// handler that subsystem installs; until then the command is unavailable and
// its menu item is greyed out rather than pretending to work.
#pragma once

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
    // "mediaPin", "shot" and "shotFull" the handler is only called for an
    // active web page that has a web view; otherwise the command shows
    // "Ouvrez d'abord une page web." itself.
    static void setHandler(const std::string& action, Handler handler);
    static void removeHandler(const std::string& action);
    // Emitted when a handler is installed or removed, so menus can update
    // which commands are available.
    static sigc::signal<void()>& handlersChanged();

    CommandActions(BrowserStore& browser, SettingsStore& settings);

    // Whether the action can run now (a command whose subsystem has not
    // installed its handler cannot).
    bool isAvailable(const std::string& action) const;
    // Runs the action; an unknown or unavailable one does nothing.
    void run(const std::string& action);

private:
    void addBuiltIns();
    void runPageCommand(const std::string& action);

    BrowserStore& m_browser;
    SettingsStore& m_settings;
    std::map<std::string, std::function<void()>> m_builtIn;
};

}
