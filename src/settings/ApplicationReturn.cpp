#include "settings/ApplicationReturn.h"

#include "platform/MainQueue.h"

#include <gtkmm/window.h>
#include <sigc++/adaptors/track_obj.h>

namespace vantrel {

ApplicationReturn& ApplicationReturn::shared()
{
    // Never destroyed: at exit its signal would disconnect views that are
    // already gone.
    static auto* activity = new ApplicationReturn;
    return *activity;
}

void ApplicationReturn::watch(const Glib::RefPtr<Gtk::Application>& application)
{
    if (!application || !m_applications.insert(G_APPLICATION(application->gobj())).second)
        return;
    for (auto* window : application->get_windows())
        watch(*window);
    application->signal_window_added().connect([this](Gtk::Window* window) {
        if (window)
            watch(*window);
    });
}

void ApplicationReturn::watch(Gtk::Window& window)
{
    if (!m_windows.insert(&window).second)
        return;
    window.property_is_active().signal_changed().connect(
        sigc::track_obj([this] { windowActivityChanged(); }, window));
    window.signal_destroy().connect([this, &window] {
        m_windows.erase(&window);
        windowActivityChanged();
    });
    windowActivityChanged();
}

void ApplicationReturn::windowActivityChanged()
{
    // Moving the focus from one of our windows to another passes through a
    // moment where neither has it: the answer waits for the events to settle.
    if (m_settlePending)
        return;
    m_settlePending = true;
    MainQueue::post([this] { settle(); });
}

void ApplicationReturn::settle()
{
    m_settlePending = false;
    bool active = false;
    for (auto* window : m_windows) {
        if (window->is_active()) {
            active = true;
            break;
        }
    }
    bool became = active && !m_active;
    m_active = active;
    if (became)
        m_becameActive.emit();
}

}
