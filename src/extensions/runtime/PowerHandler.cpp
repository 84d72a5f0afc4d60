/*
 * Holds off system sleep, or sleep and screen idling, with at most one inhibition for each
 * extension host. A request takes an inhibition through inhibitSleep and keeps the function that
 * undoes it in m_keepAwake. A release, a request for the other level or the extension's unloading
 * drops the owner of that function, whose deleter then runs it.
 */
#include "extensions/runtime/PowerHandler.h"

#include "extensions/runtime/HandlerTerms.h"
#include "platform/Localize.h"

#include <gtkmm/application.h>
#include <gtkmm/window.h>

namespace vantrel {

using namespace handlerTerms;

std::vector<NamespaceHandler::Row> PowerHandler::functions()
{
    return {
        row("power.requestKeepAwake", this, &PowerHandler::requestKeepAwake),
        row("power.releaseKeepAwake", this, &PowerHandler::releaseKeepAwake),
    };
}

std::optional<Error> PowerHandler::admit(const ExtensionCall& call)
{
    if (!call.extension.grants->hasPermission("power"))
        return failure("The \"power\" permission is required.");
    return std::nullopt;
}

void PowerHandler::extensionUnloaded(Loaded& loaded)
{
    m_keepAwake.erase(loaded.host);
}

// Takes one inhibition and returns the function that ends it; an empty function means none was
// taken. A keepAwake dependency, when set, stands in for GTK altogether.
std::function<void()> PowerHandler::inhibitSleep(bool display, const std::string& reason)
{
    if (core().dependencies().keepAwake)
        return core().dependencies().keepAwake(display, reason);
    auto application = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    if (!application)
        return {};
    auto flags = display ? GtkApplicationInhibitFlags(GTK_APPLICATION_INHIBIT_SUSPEND | GTK_APPLICATION_INHIBIT_IDLE) : GTK_APPLICATION_INHIBIT_SUSPEND;
    Gtk::Window* window = core().keyWindow();
    // GTK gives the cookie 0 when the request fails or the platform cannot inhibit, and then there
    // is nothing to undo.
    guint cookie = gtk_application_inhibit(application->gobj(), window ? window->gobj() : nullptr, flags, reason.c_str());
    if (!cookie)
        return {};
    // Held weakly, so a pending release does not keep the application alive and does nothing once
    // it is gone.
    std::weak_ptr<Gtk::Application> held = application;
    return [held, cookie] {
        if (auto application = held.lock())
            application->uninhibit(cookie);
    };
}

void PowerHandler::requestKeepAwake(const ExtensionCall& call, Reply reply)
{
    Loaded& loaded = call.extension;
    const json& level = call.argument(0);
    if (!level.is_string() || (level != "system" && level != "display"))
        return reply(failure("Error in invocation of power.requestKeepAwake: 'level' must be \"system\" or \"display\"."));
    bool display = level == "display";
    KeepAwake& keepAwake = m_keepAwake[loaded.host];
    // A new request takes the place of the extension's last one.
    if (keepAwake.release && keepAwake.display == display)
        return reply(json());
    std::string reason = formatL("L'extension « %@ » empêche la mise en veille", { loaded.record.name });
    // The new inhibition is taken before the old one is let go, so a change from "system" to
    // "display" leaves no moment without one.
    auto release = inhibitSleep(display, reason);
    keepAwake.release.reset();
    if (release) {
        // The deleter runs the release, so resetting the pointer or erasing the map entry is
        // enough to end the inhibition.
        keepAwake.release = std::shared_ptr<std::function<void()>>(new std::function<void()>(std::move(release)), [](std::function<void()>* held) {
            (*held)();
            delete held;
        });
    }
    keepAwake.display = display;
    reply(json());
}

void PowerHandler::releaseKeepAwake(const ExtensionCall& call, Reply reply)
{
    // The entry stays in the map with an empty release, so the next request takes a fresh
    // inhibition whatever its level. Releasing twice, or without a request, succeeds and changes
    // nothing.
    if (auto found = m_keepAwake.find(call.extension.host); found != m_keepAwake.end())
        found->second.release.reset();
    reply(json());
}

}
