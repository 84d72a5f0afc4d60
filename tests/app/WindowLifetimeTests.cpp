// The program's application object in this process: the browser windows it
// opens ("Nouvelle fenêtre", Ctrl+N) are freed once they close, whichever
// road closes them. Real windows, real key presses and clicks.
#include "RealInput.h"
#include "TestSupport.h"

#include "shell/BrowserWindow.h"
#include "shell/QuilmApp.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::runUntil;

// Searches depth first, the widget itself before its children, and returns the first match or
// null. The pointer is only borrowed from the widget tree and ends with it.
Gtk::Widget* widgetWithTooltip(Gtk::Widget& widget, const std::string& tooltip)
{
    if (std::string(widget.get_tooltip_text()) == tooltip)
        return &widget;
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* found = widgetWithTooltip(*child, tooltip))
            return found;
    }
    return nullptr;
}

// A window can be mapped before it has its size, so the width is asked for as well; clicks need a
// real area.
bool shown(Gtk::Window& window)
{
    return window.get_mapped() && window.get_width() > 0;
}

TEST(ApplicationWindowsTest, closedBrowserWindowsAreFreed)
{
    // Set before the application exists, so that its windows open as for a user who is past these
    // steps.
    SettingsStore::shared().hasOnboarded.set(true);
    SettingsStore::shared().termsAccepted.set(true);
    auto application = QuilmApp::create();
    ASSERT_TRUE(application->register_application());
    ASSERT_EQ(BrowserWindow::liveCount(), 0);

    // The second round shows that new windows can still be opened after the last one has closed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        BrowserWindow& first = application->openWindow();
        first.present();
        ASSERT_TRUE(runUntil([&] { return shown(first); }, 30));
        test::RealInput input(first);
        ASSERT_TRUE(input.available());
        ASSERT_TRUE(input.focus());

        // "Nouvelle fenêtre" from the keyboard.
        ASSERT_TRUE(input.key("ctrl+n"));
        BrowserWindow* second = nullptr;
        // The shortcut returns no window, so the new one is recognised as the browser window that
        // is not the first.
        ASSERT_TRUE(runUntil([&] {
            for (auto* window : application->get_windows()) {
                if (auto* browserWindow = dynamic_cast<BrowserWindow*>(window); browserWindow && browserWindow != &first)
                    second = browserWindow;
            }
            return second && shown(*second);
        }, 30));
        EXPECT_EQ(BrowserWindow::liveCount(), 2);

        // Each closes through its own close button.
        for (BrowserWindow* window : { second, &first }) {
            int before = BrowserWindow::liveCount();
            Gtk::Widget* closeButton = widgetWithTooltip(*window, "Fermer la fenêtre");
            ASSERT_TRUE(closeButton);
            ASSERT_TRUE(test::RealInput(*window).clickCentre(*closeButton));
            // Only the counter is read here, as the window may already be freed. With two windows
            // open it goes from 2 to 1, then to 0.
            EXPECT_TRUE(runUntil([&] { return BrowserWindow::liveCount() == before - 1; }, 30)) << BrowserWindow::liveCount();
        }
        EXPECT_TRUE(application->get_windows().empty());
    }
    EXPECT_EQ(BrowserWindow::liveCount(), 0);
}

}
}
