// The program's entry. Until the application shell lands it opens one empty
// window titled "Vantrel" and quits cleanly, flushing pending saves.
#include "design/Fonts.h"
#include "design/Gallery.h"
#include "design/Stylesheets.h"
#include "platform/AppLifecycle.h"
#include "platform/Defaults.h"
#include "platform/Localize.h"
#include "storage/AppHelpers.h"
#include "storage/SettingsStore.h"

#include <gtkmm.h>

namespace {

class EmptyWindow final : public Gtk::ApplicationWindow {
public:
    EmptyWindow()
    {
        set_title("Vantrel");
        set_default_size(1200, 780);
        set_size_request(860, 540);
    }
};

}

int main(int argc, char* argv[])
{
    // The language chosen in the settings applies from the next launch on.
    if (auto languages = vantrel::Defaults::standard().stringArray("AppleLanguages"); languages && !languages->empty())
        g_setenv("LANGUAGE", languages->front().c_str(), TRUE);
    vantrel::initLocalization();
    vantrel::registerAppFonts();
    // The developer gallery runs on its own, never handing over to a running browser.
    auto gallery = vantrel::takeGalleryRequest(argc, argv);
    auto app = Gtk::Application::create("studio.quilm.Vantrel", gallery ? Gio::Application::Flags::NON_UNIQUE : Gio::Application::Flags::NONE);
    app->signal_startup().connect([] { vantrel::installStylesheets(); });

    vantrel::setAppearanceApplier([](vantrel::Appearance appearance) {
        auto settings = Gtk::Settings::get_default();
        if (!settings)
            return;
        bool dark = appearance == vantrel::Appearance::Dark
            || (appearance == vantrel::Appearance::System && vantrel::SettingsStore::shared().systemDark.get());
        settings->property_gtk_application_prefer_dark_theme() = dark;
    });
    vantrel::AppLifecycle::setQuitHandler([weak = Glib::RefPtr<Gtk::Application>(app)] { weak->quit(); });

    app->signal_activate().connect([&app, &gallery] {
        auto& settings = vantrel::SettingsStore::shared();
        vantrel::scheduleAppearanceApply(settings.appearanceMode.get());
        if (gallery) {
            vantrel::openGallery(app, *gallery);
            return;
        }
        auto* window = new EmptyWindow();
        app->add_window(*window);
        window->signal_hide().connect([window] { delete window; });
        window->present();
    });
    app->signal_shutdown().connect([] {
        vantrel::AppLifecycle::flushForQuit();
        vantrel::Defaults::standard().synchronize();
    });
    return app->run(argc, argv);
}
