#include "shell/OverlayStylesheet.h"

#include "platform/Resources.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <iostream>

namespace vantrel {

bool installOverlayStylesheet()
{
    static bool installed = false;
    static bool loaded = false;
    if (installed)
        return loaded;
    auto display = Gdk::Display::get_default();
    if (!display)
        return false;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->signal_parsing_error().connect([](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
        std::cerr << "overlays.css:" << section->get_start_location().get_lines() + 1 << ": " << error.what() << '\n';
    });
    if (auto path = Resources::path("css/overlays.css")) {
        provider->load_from_path(*path);
        Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        loaded = true;
    }
    return loaded;
}

}
