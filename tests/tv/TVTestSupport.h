// What the TV window's display tests share: GTK with the program's fonts and
// stylesheets, a fresh world of stores with its own TV manager, a plain
// window standing for the browser window, real X input through xdotool, and
// a small stand-in window manager that answers full-screen requests the way
// a desktop's does (the test display has no window manager of its own).
#pragma once

#include "TestSupport.h"

#include "browser/BrowserStore.h"
#include "display/WidgetSearch.h"
#include "platform/Defaults.h"
#include "platform/SerialQueue.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"
#include "tv/TVManager.h"
#include "tv/TVNotifications.h"
#include "tv/TVHome.h"
#include "tv/TVRootView.h"
#include "tv/TVStore.h"
#include "tv/TVWindow.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

class TVWorld {
public:
    TVWorld();
    ~TVWorld();

    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    BrowserStore browser { { folder.path(), settings } };
    TVStore tv { { folder.path() } };
    TVNotifications notifications;
    TVManager manager { { browser, settings, tv, notifications } };
};

// Real X input: runs xdotool with these arguments.
bool xdotool(std::vector<std::string> arguments);
std::string xid(Gtk::Native& native);
// Presses keys (xdotool names: "Down", "Return", "ctrl+super+t") in the
// window that has the keyboard focus.
bool pressKeys(const std::string& keys);
// Clicks the centre of `widget`, shown in `native`, with the real pointer.
bool clickWidget(Gtk::Native& native, Gtk::Widget& widget);
// Moves the real pointer by a few pixels within `native`.
bool movePointer(Gtk::Native& native, int x, int y);

// The root view and the home of the open TV window.
TVRootView* rootView(TVManager& manager);
TVHome* home(TVManager& manager);

// Whether the widget's accessible label is `name`, as assistive
// technologies read it.
bool hasAccessibleName(Gtk::Widget& widget, const std::string& name);
// The first widget other than a label that carries this accessible name.
Gtk::Widget* widgetNamed(Gtk::Widget& root, const std::string& name);

// A stand-in window manager on its own X connection: it puts windows into
// full screen and out again when they ask (through _NET_WM_STATE), can leave
// full screen by itself as a desktop's controls do, and can ask a window to
// close as Alt+F4 does. `honourLeaving` false makes it ignore requests to
// leave full screen.
class StandInWindowManager {
public:
    StandInWindowManager();
    ~StandInWindowManager();
    StandInWindowManager(const StandInWindowManager&) = delete;
    StandInWindowManager& operator=(const StandInWindowManager&) = delete;

    bool honourLeaving { true };
    // Leaves full screen without being asked.
    void leaveFullScreen(Gtk::Native& native);
    // Sends WM_DELETE_WINDOW.
    void askToClose(Gtk::Native& native);
    int leaveRequests() const { return m_leaveRequests; }

    struct Private;

private:
    std::unique_ptr<Private> m_private;
    int m_leaveRequests { 0 };
    unsigned m_source { 0 };
    void pump();
};

// A display test: a world and a shown window standing for the browser window.
class TVDisplayTest : public ::testing::Test {
protected:
    TVDisplayTest();
    ~TVDisplayTest() override;

    // Opens the TV mode and waits until its home has the keyboard focus.
    TVWindow& openTV();

    TVWorld world;
    std::unique_ptr<Gtk::Window> browserWindow;
};

}
