// The application: one instance per user session ("studio.quilm.Vantrel"),
// main windows that all show the one browser state, the menu commands, and
// the lifecycle of AppDelegate. Addresses given on the command line or by
// the desktop open as front tabs in the running instance. The process stays
// when its last window closes; it quits through "Quitter Vantrel" (Ctrl+Q),
// or cleanly on SIGTERM, SIGINT and SIGHUP.
#pragma once

#include "platform/Connections.h"
#include "shell/AppDelegate.h"

#include <gtkmm/application.h>

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class QuilmCommands;
class QuitQuestion;
class BrowserWindow;
class ApplicationActivity;

class QuilmApp : public Gtk::Application {
public:
    static constexpr const char* applicationID = "studio.quilm.Vantrel";

    // "--window-png FILE [--dark]": a picture of a browser window (in the
    // dark scheme with --dark, whatever the settings say) written once its
    // pages have had time to load; then the program quits. It never hands
    // over to a running instance.
    struct WindowPicture {
        std::string path;
        bool dark { false };
    };
    // Finds and removes those arguments; none when they are not there.
    static std::optional<WindowPicture> takeWindowPictureRequest(int& argc, char** argv);

    static Glib::RefPtr<QuilmApp> create(std::optional<WindowPicture> picture = std::nullopt);
    ~QuilmApp() override;

    // A new main window showing the shared state.
    BrowserWindow& openWindow();

protected:
    explicit QuilmApp(std::optional<WindowPicture> picture);

    void on_startup() override;
    void on_activate() override;
    void on_open(const type_vec_files& files, const Glib::ustring& hint) override;
    void on_shutdown() override;

private:
    void installPlatformHooks();
    void watchQuitSignals();
    void scheduleWindowPicture(BrowserWindow& window);
    void traceFirstFrame(Gtk::Window& window);
    void finishLaunching();
    // The first window, built and shown unless a quit signal is waiting.
    void openWindowUnlessQuitting();
    // Brings the active browser window, or the first one, forward; false
    // when none is open.
    bool presentBrowserWindow();
    void announceStoreNotices();

    std::unique_ptr<AppDelegate> m_delegate;
    // "Quitter Vantrel": every change written first, or a question.
    std::unique_ptr<QuitQuestion> m_quitQuestion;
    std::unique_ptr<QuilmCommands> m_commands;
    std::optional<WindowPicture> m_picture;
    std::unique_ptr<ApplicationActivity> m_activity;
    bool m_launchFinished { false };
    // Waiting for the welcome and the terms to end before the store notices
    // are told.
    Connections m_noticeGate;
};

}
