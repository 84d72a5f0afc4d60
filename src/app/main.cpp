// The program's entry: runs the application. "--gallery" opens the design
// system's developer gallery instead, on its own, never handing over to a
// running browser; "--window-png FILE [--dark]" writes a picture of a
// browser window and quits.
#include "design/Fonts.h"
#include "design/Gallery.h"
#include "design/Stylesheets.h"
#include "extensions/NetRuleCompiler.h"
#include "platform/Localize.h"
#include "platform/RendererChoice.h"
#include "platform/StartupTrace.h"
#include "program/ProgramParts.h"
#include "shell/QuilmApp.h"

#include <gtkmm/application.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    vantrel::StartupTrace::mark("main");
    // Before the toolkit reads its renderer.
    vantrel::RendererChoice::applyBeforeToolkit();
    vantrel::initLocalization();
    // The locale is set: the toolkit setting it again from the environment
    // would undo the messages locale that lets its texts be French.
    gtk_disable_setlocale();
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
    int status = vantrel::QuilmApp::create(picture)->run(argc, argv);
    vantrel::StartupTrace::mark("main loop left");
    // A quit while a blocker's rules were being read or translated: the
    // worker stops at its next check, then lets go of what it held, which
    // takes a busy machine a second or more. Everything was saved before
    // the main loop ended, and the statics the worker uses must not be
    // torn down under it, so the process ends here rather than wait.
    if (!vantrel::NetRuleCompiler::sharedWorkerEndedWithin(std::chrono::milliseconds(100))) {
        vantrel::StartupTrace::mark("ended with the rules worker running");
        std::fflush(nullptr);
        _exit(status);
    }
    return status;
}
