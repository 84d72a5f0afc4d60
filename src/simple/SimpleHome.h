// What the simple mode shows while no page is open: a greeting by name, a
// line of guidance, the favourites as big tiles (six suggested sites while
// there is none), and two lines about keeping a site and the protection. A
// tile opens its site in the home tab itself. Reads the browser state and
// the settings; keeps nothing of its own.
#pragma once

#include "platform/Connections.h"
#include "platform/Date.h"
#include "platform/Url.h"

#include <gtkmm/scrolledwindow.h>

#include <string>

namespace Gtk {
class Label;
}

namespace vantrel {

class BrowserStore;
class SettingsStore;
class SimpleTile;
class TileGrid;

class SimpleHome : public Gtk::ScrolledWindow {
public:
    // The time and the profile the greeting is made from.
    struct Environment {
        Clock clock { now };
        // The Olson zone of the hour; empty is the system's.
        std::string timeZone {};
        bool defaultProfile { true };
        std::string profileName {};

        // The running program's: the clock, the system's zone, the current
        // profile.
        static Environment current();
    };

    static constexpr int spacing = 26;
    static constexpr int padding = 30;
    static constexpr double greetingSize = 38;

    SimpleHome(BrowserStore& store, SettingsStore& settings, Environment environment = Environment::current());
    ~SimpleHome() override;

    // "Bonjour" (5 h to 17 h) or "Bonsoir", then ", " and the name when
    // there is one: the user's name on the default profile, else the
    // profile's own name.
    static std::string greeting(Date date, const std::string& timeZone, bool defaultProfile, const std::string& userName,
        const std::string& profileName);
    std::string greeting() const;

    // Opens the site in the active tab when it shows the new-tab page or a
    // web page, else in a new tab first among the pages.
    void open(const Url& url);

    Gtk::Label& greetingLabel() { return *m_greeting; }
    TileGrid& grid() { return *m_grid; }
    std::vector<SimpleTile*> tiles() const;
    // Whether the grid shows the suggestions (there is no favourite).
    bool showsSuggestions() const { return m_showsSuggestions; }

    // Builds the tiles again now rather than on the next turn.
    void rebuildNow();

private:
    void scheduleRebuild();
    void rebuild();
    void updateGreeting();

    BrowserStore& m_store;
    SettingsStore& m_settings;
    Environment m_environment;
    Gtk::Label* m_greeting { nullptr };
    TileGrid* m_grid { nullptr };
    bool m_showsSuggestions { false };
    bool m_rebuildScheduled { false };
    std::shared_ptr<SimpleHome*> m_self;
    Connections m_connections;
};

}
