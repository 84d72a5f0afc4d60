/*
 * Listens for key presses in the application's windows and offers them to one handler. The
 * constructor watches the windows already open and, through the application's signal, those added
 * later. Each entry in m_watched pairs a window with its key controller, and leaves when the
 * window is destroyed or the monitor goes.
 */
#include "settings/KeyMonitor.h"

#include <giomm/application.h>
#include <gtkmm/application.h>

#include <algorithm>

namespace vantrel {

KeyMonitor::KeyMonitor(Handler handler)
    : m_handler(std::move(handler))
{
    for (auto* window : Gtk::Window::list_toplevels())
        watch(*window);
    if (auto application = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default()))
        m_windowAdded = application->signal_window_added().connect([this](Gtk::Window* window) {
            if (window)
                watch(*window);
        });
}

KeyMonitor::~KeyMonitor()
{
    m_windowAdded.disconnect();
    for (auto& watched : m_watched) {
        watched->destroyed.disconnect();
        watched->window->remove_controller(watched->controller);
    }
    m_watched.clear();
}

void KeyMonitor::watch(Gtk::Window& window)
{
    // A window can be both listed at the start and announced later; a second controller would
    // report each key twice.
    for (const auto& watched : m_watched) {
        if (watched->window == &window)
            return;
    }
    auto entry = std::make_unique<Watched>();
    entry->window = &window;
    entry->controller = Gtk::EventControllerKey::create();
    // The capture phase sees the key before the focused widget does.
    entry->controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    entry->controller->set_name("vn-shortcut-recorder");
    // A plain pointer, because a counted one held by the controller's own handler would keep the
    // controller alive.
    Gtk::EventControllerKey* controller = entry->controller.get();
    entry->controller->signal_key_pressed().connect(
        [this, controller](guint keyval, guint keycode, Gdk::ModifierType state) { return keyPressed(*controller, keyval, keycode, state); }, false);
    window.add_controller(entry->controller);
    Gtk::Window* watchedWindow = &window;
    // Drops the entry with its window, so the destructor does not reach a destroyed one.
    entry->destroyed = window.signal_destroy().connect([this, watchedWindow] {
        std::erase_if(m_watched, [watchedWindow](const std::unique_ptr<Watched>& watched) { return watched->window == watchedWindow; });
    });
    m_watched.push_back(std::move(entry));
}

bool KeyMonitor::keyPressed(Gtk::EventControllerKey& controller, guint keyval, guint keycode, Gdk::ModifierType state)
{
    // Stays 0 when there is no current event.
    guint layout = 0;
    if (auto event = controller.get_current_event())
        layout = gdk_key_event_get_layout(const_cast<GdkEvent*>(event->gobj()));
    GdkDisplay* display = gdk_display_get_default();
    if (auto widget = controller.get_widget())
        display = gtk_widget_get_display(widget->gobj());
    auto key = recordedKey(display, keyval, keycode, static_cast<GdkModifierType>(state), layout);
    if (!key || !m_handler)
        return false;
    // True stops the key here; false lets it go on to the window.
    return m_handler(*key);
}

}
