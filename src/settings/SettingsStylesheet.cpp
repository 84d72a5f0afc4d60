#include "settings/SettingsStylesheet.h"

#include "design/Color.h"
#include "design/ReadableFill.h"
#include "design/Stylesheets.h"
#include "shell/RootView.h"
#include "storage/SettingsStore.h"

#include <gdkmm/display.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace vantrel {

bool installSettingsStylesheet()
{
    return installAreaStylesheet("settings.css");
}

std::string settingsTintCss(const std::string& accent)
{
    // White text lies on these fills: the accent is darkened as far as it
    // needs to read there.
    Color tint = darkenedBehind(RootView::tint(accent), Color { 1, 1, 1, 1 });
    std::string fill = tint.hexString();
    std::string edge = tint.blended(Color { 0, 0, 0, 1 }, 0.25).hexString();
    // The toolkit draws these with gradients: the image goes, the colour stays.
    std::string rule = " { background-image: none; background-color: " + fill + "; border-color: " + edge + "; color: #FFFFFF; }\n";
    return ".vn-settings-window switch:checked" + rule
        + ".vn-settings-window button.suggested-action" + rule
        + ".vn-settings-window .vn-segmented-choice button:checked" + rule
        // The appearance pane's chosen preset chip and icon.
        + ".vn-settings-window .vn-preset-chip.vn-selected { background-image: none; background-color: alpha(" + fill + ", 0.18); border: 1px solid " + fill
        + "; }\n"
        + ".vn-settings-window .vn-app-icon-cell.vn-selected .vn-app-icon-frame { border: 2.5px solid " + fill + "; }\n";
}

void installSettingsTint(SettingsStore& settings)
{
    static Glib::RefPtr<Gtk::CssProvider> provider;
    static sigc::connection following;
    auto display = Gdk::Display::get_default();
    if (!display)
        return;
    if (!provider) {
        provider = Gtk::CssProvider::create();
        Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    }
    // The window being opened follows its store (the shared one in the
    // program, a test's own in tests).
    following.disconnect();
    following = settings.accent.changed().connect([&settings] { provider->load_from_data(settingsTintCss(settings.accent.get())); });
    provider->load_from_data(settingsTintCss(settings.accent.get()));
}

}
