// A real main window for the tests that drive it as a person does: the
// browser window of the program (root view, window strip, content area,
// command bar, overlays) in an application that carries the menu commands
// and their keyboard accelerators, fed with real key and pointer events.
#pragma once

#include "ContrastCheck.h"
#include "RealInput.h"
#include "WindowTestSupport.h"

#include "display/WidgetSearch.h"
#include "shell/BrowserWindow.h"
#include "shell/QuilmCommands.h"
#include "shell/Shortcuts.h"

#include <gtkmm/application.h>

#include <functional>
#include <memory>

namespace vantrel::test {

class LiveWindowTest : public WindowTest {
protected:
    LiveWindowTest();
    ~LiveWindowTest() override;
    // Every window and popover the road showed reads.
    void TearDown() override;
    // Waits until every surface shown so far has been measured: a road that
    // times its keys against the program's own intervals sends them after
    // the drawing that measures, which holds the main loop a moment.
    [[nodiscard]] bool waitForContrastWatch(double timeout = 20);

    // Opens the main window (in the browser screen unless the settings ask
    // for another) and gives it the keyboard. `offerInstall`: the window
    // offers to install the program, as one run from a download does.
    BrowserWindow& openMainWindow(int width = 1200, int height = 780, bool offerInstall = false);
    BrowserWindow& mainWindow() { return *m_mainWindow; }
    BrowserWindowView& view() { return *m_mainWindow->view(); }
    RealInput& input() { return *m_input; }

    // Waits until the tab shows `url` fully loaded.
    [[nodiscard]] bool waitForPage(const std::shared_ptr<BrowserTab>& tab, const std::string& url, double timeout = 30);

    Glib::RefPtr<Gtk::Application> application;
    std::unique_ptr<Shortcuts> shortcuts;
    std::unique_ptr<QuilmCommands> commands;

private:
    ContrastWatch m_contrast;
    BrowserWindow* m_mainWindow { nullptr };
    std::unique_ptr<RealInput> m_input;
};

}
