#include "web/ExternalApplicationLinks.h"

#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/UserLanguages.h"
#include "web/NavigationRules.h"

#include <giomm/appinfo.h>
#include <gtkmm/messagedialog.h>

namespace vantrel {

void promptExternalApplication(const Url& url, const std::optional<std::string>& pageHost, GtkWindow* window)
{
    if (isIgnoredExternalScheme(url.scheme()))
        return;
    auto application = Gio::AppInfo::get_default_for_uri_scheme(url.scheme());
    if (!application)
        return;
    std::string name = application->get_display_name();
    for (size_t found = name.find(".app"); found != std::string::npos; found = name.find(".app"))
        name.erase(found, 4);

    auto* dialog = new Gtk::MessageDialog(formatL("Ouvrir « %@ » ?", { name }), false, Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, true);
    if (window)
        dialog->set_transient_for(*Glib::wrap(window));
    dialog->set_secondary_text(formatL("%@ veut ouvrir une autre application.", { pageHost.value_or(L("Ce site")) }));
    dialog->add_button(L("Ouvrir"), Gtk::ResponseType::ACCEPT);
    dialog->add_button(L("Annuler"), Gtk::ResponseType::CANCEL);
    dialog->set_default_response(Gtk::ResponseType::ACCEPT);
    dialog->signal_response().connect([dialog, application, address = url.absoluteString()](int response) {
        // The application gets the address as one argument, never through a
        // shell.
        if (response == Gtk::ResponseType::ACCEPT) {
            try {
                application->launch_uri(address, userLaunchContext());
            } catch (const Glib::Error& error) {
                // An application that cannot start (a program gone from the
                // system) leaves the page as it is; the dialog goes all the same.
                g_warning("%s did not open the address: %s", application->get_id().c_str(), error.what());
            }
        }
        // Not from inside its own signal; not hidden first (GTK 4.8 would
        // keep calling the freed window from its frame clock).
        MainQueue::post([dialog] { delete dialog; });
    });
    dialog->show();
}

}
