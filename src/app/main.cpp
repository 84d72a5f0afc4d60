// The program's entry: runs the application. "--gallery" opens the design
// system's developer gallery instead, on its own, never handing over to a
// running browser; "--window-png FILE [--dark]" writes a picture of a
// browser window and quits.
#include "design/Fonts.h"
#include "design/Gallery.h"
#include "design/Stylesheets.h"
#include "platform/Defaults.h"
#include "platform/Localize.h"
#include "platform/RendererChoice.h"
#include "platform/StartupTrace.h"
#include "program/ProgramParts.h"
#include "shell/QuilmApp.h"

#include <gtkmm/application.h>

int main(int argc, char* argv[])
{
    vantrel::StartupTrace::mark("main");
    // Before the toolkit reads its renderer.
    vantrel::RendererChoice::applyBeforeToolkit();
    // The language chosen in the settings applies from the next launch on.
    if (auto languages = vantrel::Defaults::standard().stringArray("AppleLanguages"); languages && !languages->empty())
        g_setenv("LANGUAGE", languages->front().c_str(), TRUE);
    vantrel::initLocalization();
    vantrel::registerAppFonts();
    vantrel::StartupTrace::mark("fonts registered");

    if (auto gallery = vantrel::takeGalleryRequest(argc, argv)) {
        auto app = Gtk::Application::create("studio.quilm.Vantrel", Gio::Application::Flags::NON_UNIQUE);
        app->signal_startup().connect([] { vantrel::installStylesheets(); });
        app->signal_activate().connect([&app, &gallery] { vantrel::openGallery(app, *gallery); });
        return app->run(argc, argv);
    }
    vantrel::installProgramParts();
    auto picture = vantrel::QuilmApp::takeWindowPictureRequest(argc, argv);
    return vantrel::QuilmApp::create(picture)->run(argc, argv);
}
