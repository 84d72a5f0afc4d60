/*
 * Keeps one focus connection per application window and works the active flag out afresh from all
 * of them whenever a window is added, removed or changes focus.
 */
#include "shell/ApplicationActivity.h"

#include "browser/BrowserStore.h"

#include <gtkmm/window.h>

namespace vantrel {

ApplicationActivity::ApplicationActivity(Gtk::Application& application, BrowserStore& browser)
    : m_application(application)
    , m_browser(browser)
{
    m_connections += application.signal_window_added().connect([this](Gtk::Window* window) {
        watch(window);
        update();
    });
    m_connections += application.signal_window_removed().connect([this](Gtk::Window* window) {
        if (auto found = m_windows.find(window); found != m_windows.end()) {
            found->second.disconnect();
            m_windows.erase(found);
        }
        // After the erase, so the removed window no longer counts.
        update();
    });
    for (auto* window : application.get_windows())
        watch(window);
    update();
}

ApplicationActivity::~ApplicationActivity()
{
    // Destroying a sigc::connection does not disconnect it, and these handlers hold `this`.
    for (auto& [window, connection] : m_windows)
        connection.disconnect();
}

void ApplicationActivity::watch(Gtk::Window* window)
{
    // A second connection for the same window would replace the first in the map and leave it
    // impossible to disconnect.
    if (!window || m_windows.count(window))
        return;
    m_windows[window] = window->property_is_active().signal_changed().connect([this] { update(); });
}

bool ApplicationActivity::isActive() const
{
    for (const auto& [window, connection] : m_windows) {
        if (window->is_active())
            return true;
    }
    return false;
}

void ApplicationActivity::update()
{
    m_browser.applicationActive = isActive();
}

}
