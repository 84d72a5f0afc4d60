/*
 * Counts the living suspensions in one state shared by the whole program. The first to start saves
 * each action's accelerators and clears them, those nested inside it only raise the count, and the
 * last to end restores them, whichever object that is.
 */
#include "shell/AcceleratorSuspension.h"

namespace vantrel {

namespace {

struct Suspended {
    int count = 0;
    Glib::RefPtr<Gtk::Application> application;
    std::map<Glib::ustring, std::vector<Glib::ustring>> saved;
};

Suspended& state()
{
    static Suspended suspended;
    return suspended;
}

}

AcceleratorSuspension::AcceleratorSuspension()
    : AcceleratorSuspension(std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default()))
{
}

AcceleratorSuspension::AcceleratorSuspension(Glib::RefPtr<Gtk::Application> application)
    : m_application(std::move(application))
{
    auto& suspended = state();
    // The count rises even without an application, so that the destructor's decrement always has
    // its match.
    if (suspended.count++ > 0 || !m_application)
        return;
    suspended.application = m_application;
    suspended.saved.clear();
    for (const auto& action : m_application->list_action_descriptions()) {
        auto accels = m_application->get_accels_for_action(action);
        if (accels.empty())
            continue;
        suspended.saved[action] = accels;
        m_application->set_accels_for_action(action, {});
    }
}

AcceleratorSuspension::~AcceleratorSuspension()
{
    auto& suspended = state();
    if (--suspended.count > 0)
        return;
    if (suspended.application) {
        for (const auto& [action, accels] : suspended.saved)
            suspended.application->set_accels_for_action(action, accels);
    }
    suspended.saved.clear();
    suspended.application.reset();
    // Emitted last, once the count is zero and the saved state is empty, so a handler sees
    // active() as false.
    ended().emit();
}

bool AcceleratorSuspension::active()
{
    return state().count > 0;
}

sigc::signal<void()>& AcceleratorSuspension::ended()
{
    static sigc::signal<void()> signal;
    return signal;
}

}
