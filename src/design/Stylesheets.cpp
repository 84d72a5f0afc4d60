/*
 * Installs CSS providers on the default display, each kind once per process, with the outcome
 * remembered in function statics. The shared stylesheet goes in first, then a provider generated
 * from the accent setting, which is refilled at each change of that setting. An area's stylesheet
 * triggers that shared installation before adding its own provider at the same priority.
 */
#include "design/Stylesheets.h"

#include "design/VnPalette.h"
#include "platform/Resources.h"
#include "storage/SettingsStore.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <iostream>
#include <map>

namespace vantrel {

std::string accentCss(const std::string& accent)
{
    LinearGradient gradient = accentGradient(accent);
    // Text takes one flat colour, the gradient's last stop, or coral when there are no stops.
    Color solid = gradient.stops.empty() ? VnPalette::coral() : gradient.stops.back().color;
    return ".vn-accent-fill { background-image: " + gradient.css() + "; }\n.vn-accent-text { color: " + solid.css() + "; }\n";
}

bool installStylesheets()
{
    static bool installed = false;
    static bool loaded = false;
    if (installed)
        return loaded;
    installed = true;
    auto display = Gdk::Display::get_default();
    if (!display)
        return false;

    auto design = Gtk::CssProvider::create();
    design->signal_parsing_error().connect([](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
        // GTK counts lines from zero, hence the + 1. The handler is connected before loading so
        // that it hears the errors loading raises.
        std::cerr << "design.css:" << section->get_start_location().get_lines() + 1 << ": " << error.what() << '\n';
    });
    if (auto path = Resources::path("css/design.css")) {
        design->load_from_path(*path);
        Gtk::StyleContext::add_provider_for_display(display, design, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        loaded = true;
    }

    // Static because the settings callback uses it after this function has returned; loading new
    // data replaces the previous rules.
    static auto accent = Gtk::CssProvider::create();
    auto reloadAccent = [] { accent->load_from_data(accentCss(SettingsStore::shared().accent.get())); };
    reloadAccent();
    SettingsStore::shared().accent.changed().connect(reloadAccent);
    Gtk::StyleContext::add_provider_for_display(display, accent, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return loaded;
}


bool installAreaStylesheet(const std::string& fileName)
{
    static std::map<std::string, bool> loadedByFile;
    if (auto found = loadedByFile.find(fileName); found != loadedByFile.end())
        return found->second;
    // Tested before an entry is made in the map, so a call without a display records nothing and
    // can be repeated later.
    auto display = Gdk::Display::get_default();
    if (!display)
        return false;
    installStylesheets();
    // The entry starts as false, so a file that is not found is not looked for again.
    bool& loaded = loadedByFile[fileName];
    auto provider = Gtk::CssProvider::create();
    provider->signal_parsing_error().connect([fileName](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
        std::cerr << fileName << ':' << section->get_start_location().get_lines() + 1 << ": " << error.what() << '\n';
    });
    if (auto path = Resources::path("css/" + fileName)) {
        provider->load_from_path(*path);
        Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        loaded = true;
    }
    return loaded;
}

}
