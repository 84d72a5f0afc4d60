// Follows whether one of the application's windows has the focus and
// writes it into BrowserStore::applicationActive, which the break reminder
// reads: minutes spent in another program count as idle, not as screen time
// in this one. It watches every window the application holds, including the
// ones added later. Main thread only.
#pragma once

#include "platform/Connections.h"

#include <gtkmm/application.h>

#include <map>

namespace vantrel {

class BrowserStore;

class ApplicationActivity {
public:
    ApplicationActivity(Gtk::Application& application, BrowserStore& browser);
    ~ApplicationActivity();
    ApplicationActivity(const ApplicationActivity&) = delete;
    ApplicationActivity& operator=(const ApplicationActivity&) = delete;

    // Whether a window of the application has the focus now.
    bool isActive() const;

private:
    void watch(Gtk::Window* window);
    void update();

    Gtk::Application& m_application;
    BrowserStore& m_browser;
    Connections m_connections;
    std::map<Gtk::Window*, sigc::connection> m_windows;
};

}
