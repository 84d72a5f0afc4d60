// The TV window as the manager opens and closes it: one window at a time on
// the monitor, black, the pointer hidden until the mouse moves; every way
// out (a close outside full screen, the full-screen exit, the fallback, the
// desktop's own controls, a close request) tears it down once and gives the
// focus back to the browser window; controller and remote commands reach
// the open root view only.
#include "TVTestSupport.h"
#include "TestWaits.h"

#include "platform/FileSystem.h"

#include <gdkmm/display.h>
#include <gdkmm/monitor.h>

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;

// A tab controller that only notes that its web view went away.
class TearDownRecorder : public TabController {
public:
    explicit TearDownRecorder(int& tearDowns)
        : m_tearDowns(tearDowns)
    {
    }
    void loadRequest(const Url&) override { }
    void loadFileURL(const Url&, const Url&) override { }
    void goBack() override { }
    void goForward() override { }
    void reload() override { }
    void stop() override { }
    void setPageZoom(double) override { }
    void evaluateScript(const std::string&) override { }
    void applyContentRules() override { }
    void tearDown() override { ++m_tearDowns; }

private:
    int& m_tearDowns;
};

int tvWindowCount()
{
    int count = 0;
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (dynamic_cast<TVWindow*>(window) && window->get_visible())
            ++count;
    }
    return count;
}

class TVManagerTest : public test::TVDisplayTest {
protected:
    TVManagerTest()
    {
        m_closedConnection = world.manager.closed().connect([this] {
            ++closes;
            closedAt = g_get_monotonic_time();
        });
    }
    // The base closes a window left open after this part is gone.
    ~TVManagerTest() override { m_closedConnection.disconnect(); }

    // A page playing in the TV mode, with a controller that counts its
    // teardown.
    std::shared_ptr<BrowserTab> playSomething()
    {
        auto tab = BrowserTab::create({});
        tab->controller = std::make_unique<TearDownRecorder>(pageTearDowns);
        auto* root = test::rootView(world.manager);
        EXPECT_TRUE(root);
        root->model().player.set(tab);
        root->model().screen.set(TVModel::Screen::player("https://tv.example/"));
        return tab;
    }

    int closes { 0 };
    // When the last close ended the mode (monotonic microseconds).
    gint64 closedAt { 0 };
    int pageTearDowns { 0 };

private:
    sigc::connection m_closedConnection;
};

TEST_F(TVManagerTest, openingTwiceMakesOneBlackWindowCoveringTheMonitor)
{
    // A click in the browser window before the mode opens: the focus comes
    // back after the close however old the program's last input is.
    ASSERT_TRUE(test::xdotool({ "mousemove", "--window", test::xid(*browserWindow), "120", "120", "click", "1" }));
    auto& window = openTV();
    world.manager.open();
    world.manager.open();
    // The second and third openings make no window of their own.
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_EQ(world.manager.window(), &window);
    EXPECT_EQ(tvWindowCount(), 1);
    EXPECT_TRUE(runUntil([&] { return window.is_active(); }, 5));

    auto monitor = TVManager::monitorForOpening({});
    ASSERT_TRUE(monitor);
    Gdk::Rectangle frame;
    monitor->get_geometry(frame);
    EXPECT_EQ(window.get_width(), frame.get_width());
    EXPECT_EQ(window.get_height(), frame.get_height());
    EXPECT_TRUE(window.has_css_class("tv-window"));
    EXPECT_EQ(window.get_title(), "Vantrel Cinéma");

    // Without a window manager there is no full screen: the close goes at
    // once, and the browser window has the focus again.
    world.manager.close();
    EXPECT_FALSE(world.manager.window());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(runUntil([&] { return browserWindow->is_active(); }, 5));
    EXPECT_TRUE(runUntil([] { return tvWindowCount() == 0; }, 5));
    world.manager.close();
    EXPECT_EQ(closes, 1);
}

TEST_F(TVManagerTest, thePointerHidesUntilTheMouseMoves)
{
    ASSERT_TRUE(test::movePointer(*browserWindow, 200, 200));
    auto& window = openTV();
    EXPECT_TRUE(window.isCursorHidden());
    auto cursor = window.get_cursor();
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->get_name(), "none");
    ASSERT_TRUE(test::movePointer(window, 300, 260));
    ASSERT_TRUE(test::movePointer(window, 340, 280));
    EXPECT_TRUE(runUntil([&] { return !window.isCursorHidden(); }, 5));
    EXPECT_FALSE(window.get_cursor());
}

TEST_F(TVManagerTest, leavingFullScreenTearsDownOnceWithoutWaitingForTheFallback)
{
    test::StandInWindowManager desktop;
    auto& window = openTV();
    ASSERT_TRUE(runUntil([&] { return window.is_fullscreen(); }, 5));
    auto tab = playSomething();

    world.manager.close();
    // The window waits for the desktop to leave full screen …
    EXPECT_TRUE(world.manager.window());
    EXPECT_TRUE(runUntil([&] { return !world.manager.window(); }, 1.5));
    EXPECT_EQ(desktop.leaveRequests(), 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(pageTearDowns, 1);
    EXPECT_FALSE(tab->controller);
    EXPECT_TRUE(runUntil([&] { return browserWindow->is_active(); }, 5));
    // … and the fallback two seconds later finds nothing left to do.
    ASSERT_TRUE(test::runPast(2.4));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(pageTearDowns, 1);
}

TEST_F(TVManagerTest, aDesktopThatNeverLeavesFullScreenIsOverruledAfterTwoSeconds)
{
    test::StandInWindowManager desktop;
    desktop.honourLeaving = false;
    auto& window = openTV();
    ASSERT_TRUE(runUntil([&] { return window.is_fullscreen(); }, 5));
    playSomething();

    const gint64 askedAt = g_get_monotonic_time();
    world.manager.close();
    EXPECT_TRUE(world.manager.window());
    EXPECT_TRUE(runUntil([&] { return !world.manager.window(); }, 5));
    EXPECT_EQ(closes, 1);
    // Not before the two seconds were up, however long the machine took.
    EXPECT_GE(closedAt - askedAt, static_cast<gint64>(TVManager::closeFallbackDelay * G_USEC_PER_SEC));
    EXPECT_EQ(pageTearDowns, 1);
    // Closed once, not again.
    ASSERT_TRUE(test::runPast(0.5));
    EXPECT_EQ(closes, 1);
}

TEST_F(TVManagerTest, theDesktopsOwnWaysOutEndTheModeAndStopThePage)
{
    struct Case {
        const char* name;
        std::function<void(test::StandInWindowManager&, TVWindow&)> leave;
    };
    const std::vector<Case> cases {
        { "its full-screen controls", [](test::StandInWindowManager& desktop, TVWindow& window) { desktop.leaveFullScreen(window); } },
        { "a close request (Alt+F4)", [](test::StandInWindowManager& desktop, TVWindow& window) { desktop.askToClose(window); } },
    };
    test::StandInWindowManager desktop;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        closes = 0;
        pageTearDowns = 0;
        auto& window = openTV();
        ASSERT_TRUE(runUntil([&] { return window.is_fullscreen(); }, 5));
        playSomething();
        item.leave(desktop, window);
        EXPECT_TRUE(runUntil([&] { return !world.manager.window(); }, 1.5));
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(pageTearDowns, 1);
        EXPECT_FALSE(world.manager.commandHandler);
        EXPECT_TRUE(runUntil([&] { return browserWindow->is_active(); }, 5));
        // The fallback, past its two seconds, closes nothing more.
        ASSERT_TRUE(test::runPast(2.2));
        EXPECT_EQ(closes, 1);
    }
}

TEST_F(TVManagerTest, commandsReachTheOpenRootViewAndSelectOpensFromTheControllerNotice)
{
    // Closed: every command is dropped, `select` included while no notice
    // is shown.
    for (auto command : allTVCommands)
        world.manager.handle(command);
    // None opens the mode, even a moment later.
    ASSERT_TRUE(test::runPast(0.1));
    EXPECT_FALSE(world.manager.window());

    // A notice with another title does not count; with the controller's,
    // only `select` opens.
    world.browser.showToast({ .icon = "tv", .title = "Écran « HDMI-1 » branché", .duration = 8 });
    world.manager.handle(TVCommand::select);
    EXPECT_FALSE(world.manager.window());
    world.browser.showToast({ .icon = "gamecontroller.fill", .title = "Manette connectée", .duration = 8 });
    world.manager.handle(TVCommand::back);
    world.manager.handle(TVCommand::playPause);
    EXPECT_FALSE(world.manager.window());
    world.manager.handle(TVCommand::select);
    ASSERT_TRUE(world.manager.window());

    // The root view is on screen as soon as the window is: it has installed
    // its hook.
    ASSERT_TRUE(world.manager.commandHandler);
    auto& model = test::rootView(world.manager)->model();
    // The controller's `back` skips the intro.
    world.manager.handle(TVCommand::back);
    EXPECT_TRUE(runUntil([&] { return model.screen.get() == TVModel::Screen::home(); }, 5));
    world.manager.handle(TVCommand::down);
    EXPECT_EQ(model.row.get(), 1);
    world.manager.handle(TVCommand::right);
    EXPECT_EQ(model.col.get(), 1);
    world.manager.handle(TVCommand::back);
    EXPECT_EQ(model.row.get(), -1);
    // `back` on the first section closes the mode, after the command.
    world.manager.handle(TVCommand::back);
    EXPECT_TRUE(runUntil([&] { return !world.manager.window(); }, 5));
    EXPECT_EQ(closes, 1);
}

TEST_F(TVManagerTest, openingAndClosingWritesNoChannelFile)
{
    openTV();
    ASSERT_TRUE(test::pressKeys("Escape"));
    ASSERT_TRUE(test::pressKeys("Escape"));
    EXPECT_TRUE(runUntil([&] { return !world.manager.window(); }, 5));
    SerialQueue::disk().drain();
    EXPECT_FALSE(fileExists(world.folder.file("tv-channels.json")));
    EXPECT_FALSE(fileExists(world.folder.file("tv-recents.json")));
}

}
}
