// The application: one instance per user session ("studio.quilm.Vantrel"),
// main windows that all show the one browser state, the menu commands, and
// the lifecycle of AppDelegate. Addresses given on the command line or by
// the desktop open as front tabs in the running instance. The process stays
// when its last window closes; it quits through "Quitter Vantrel" (Ctrl+Q),
// or cleanly on SIGTERM, SIGINT and SIGHUP.
#pragma once

#include "shell/AppDelegate.h"

#include <gtkmm/application.h>

#include <memory>

namespace vantrel {

class QuilmCommands;
class BrowserWindow;

class QuilmApp : public Gtk::Application {
public:
    static constexpr const char* applicationID = "studio.quilm.Vantrel";

    static Glib::RefPtr<QuilmApp> create();
    ~QuilmApp() override;

    // A new main window showing the shared state.
    BrowserWindow& openWindow();

protected:
    QuilmApp();

    void on_startup() override;
    void on_activate() override;
    void on_open(const type_vec_files& files, const Glib::ustring& hint) override;
    void on_shutdown() override;

private:
    void installPlatformHooks();
    void watchQuitSignals();

    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<QuilmCommands> m_commands;
    std::vector<guint> m_signalSources;
};

}
