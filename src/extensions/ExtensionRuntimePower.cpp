// chrome.power: an extension keeps the computer from sleeping ("system")
// or its screen from going dark as well ("display"), through the
// application's inhibition of the session, until it lets go or is unloaded.
#include "extensions/ExtensionRuntime.h"

#include "extensions/ExtensionRuntimeParts.h"
#include "platform/Localize.h"

#include <gtkmm/application.h>
#include <gtkmm/window.h>

namespace vantrel {

namespace {

using nlohmann::json;
using extensionCall::argument;
using extensionCall::failure;

}

// Returns the function that ends the inhibition, or an empty one when there is no GTK application
// or the inhibition fails (cookie 0). A keepAwake dependency, when set, replaces the GTK path
// altogether.
std::function<void()> ExtensionRuntime::inhibitSleep(bool display, const std::string& reason)
{
    if (m_dependencies.keepAwake)
        return m_dependencies.keepAwake(display, reason);
    auto application = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    if (!application)
        return {};
    // Keeping the display on takes both flags, as inhibiting idle alone does not ask to block
    // suspend.
    auto flags = display ? GtkApplicationInhibitFlags(GTK_APPLICATION_INHIBIT_SUSPEND | GTK_APPLICATION_INHIBIT_IDLE) : GTK_APPLICATION_INHIBIT_SUSPEND;
    Gtk::Window* window = keyWindow();
    guint cookie = gtk_application_inhibit(application->gobj(), window ? window->gobj() : nullptr, flags, reason.c_str());
    if (!cookie)
        return {};
    // A weak hold, so a release not yet run neither keeps the application alive nor touches it
    // once it is gone.
    std::weak_ptr<Gtk::Application> held = application;
    return [held, cookie] {
        if (auto application = held.lock())
            application->uninhibit(cookie);
    };
}

void ExtensionRuntime::callPower(const Caller& caller, const std::string& api, const json& arguments, Reply reply)
{
    Loaded& loaded = *caller.extension;
    if (!loaded.grants->hasPermission("power"))
        return reply(failure("The \"power\" permission is required."));
    if (api == "power.requestKeepAwake") {
        const json& level = argument(arguments, 0);
        if (!level.is_string() || (level != "system" && level != "display"))
            return reply(failure("Error in invocation of power.requestKeepAwake: 'level' must be \"system\" or \"display\"."));
        bool display = level == "display";
        // A new request takes the place of the extension's last one.
        if (loaded.keepAwake && loaded.keepAwakeDisplay == display)
            return reply(json());
        std::string reason = formatL("L'extension « %@ » empêche la mise en veille", { loaded.record.name });
        auto release = inhibitSleep(display, reason);
        // The new inhibition is taken before the old one is let go, so a change of level leaves no
        // gap.
        loaded.keepAwake.reset();
        if (release) {
            // The release runs from the deleter, so dropping the last reference ends the
            // inhibition, by a reset or when the owner is destroyed. An empty function is not
            // stored, as calling it would throw.
            loaded.keepAwake = std::shared_ptr<std::function<void()>>(new std::function<void()>(std::move(release)), [](std::function<void()>* held) {
                (*held)();
                delete held;
            });
        }
        loaded.keepAwakeDisplay = display;
        return reply(json());
    }
    if (api == "power.releaseKeepAwake") {
        // With nothing held the reset does nothing and the call still succeeds.
        loaded.keepAwake.reset();
        return reply(json());
    }
    reply(failure("chrome." + api + " is not supported by this browser."));
}

}
