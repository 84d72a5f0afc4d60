// The housekeeping's hooks as the program installs them: the application's
// activity follows its windows' focus, and critical memory pressure empties
// the horizon pictures.
#include "RealInput.h"
#include "ShellTestSupport.h"
#include "TestWaits.h"

#include "browser/BrowserHooks.h"
#include "design/HorizonWallpaper.h"
#include "shell/ApplicationActivity.h"
#include "shell/MemoryRelief.h"

#include <gtkmm/application.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

namespace vantrel::test {
namespace {

void ensureToolkit()
{
    static bool ready = [] {
        gtk_init();
        Gtk::init_gtkmm_internals();
        return true;
    }();
    (void)ready;
}

// Gives `window` the keyboard as a person's click would: raised, with the
// pointer over it. The test's X server has no window manager, and its
// keyboard follows the pointer, wherever an earlier test left it.
[[nodiscard]] bool focusWindow(Gtk::Window& window)
{
    window.present();
    if (!runUntil([&] { return window.get_mapped(); }, 5))
        return false;
    RealInput input(window);
    return input.available() && input.focus();
}

TEST(ApplicationActivityTest, theBrowserIsActiveOnlyWhileOneOfItsWindowsHasTheFocus)
{
    ensureToolkit();
    ShellWorld world;
    world.settings.breakReminder.set(true);
    static int runs = 0;
    auto application = Gtk::Application::create("studio.quilm.VantrelTests.Activity" + std::to_string(++runs), Gio::Application::Flags::NON_UNIQUE);
    ASSERT_TRUE(application->register_application());
    ApplicationActivity activity(*application, world.browser);
    EXPECT_FALSE(world.browser.applicationActive);

    // The program's own windows…
    Gtk::Window first;
    Gtk::Window second;
    application->add_window(first);
    application->add_window(second);
    ASSERT_TRUE(focusWindow(first));
    ASSERT_TRUE(runUntil([&] { return first.is_active(); }, 10));
    EXPECT_TRUE(world.browser.applicationActive);
    ASSERT_TRUE(focusWindow(second));
    ASSERT_TRUE(runUntil([&] { return second.is_active() && !first.is_active(); }, 10));
    EXPECT_TRUE(world.browser.applicationActive);

    // …and a window that is not the program's, which takes the focus.
    Gtk::Window elsewhere;
    ASSERT_TRUE(focusWindow(elsewhere));
    ASSERT_TRUE(runUntil([&] { return elsewhere.is_active(); }, 10));
    EXPECT_FALSE(world.browser.applicationActive);

    // Minutes away count as idle; five of them start the screen time again.
    world.browser.activeMinutes = 30;
    for (int minute = 0; minute < 5; ++minute)
        world.browser.remindBreak();
    EXPECT_EQ(world.browser.idleMinutes, 5);
    EXPECT_EQ(world.browser.activeMinutes, 0);

    ASSERT_TRUE(focusWindow(first));
    ASSERT_TRUE(runUntil([&] { return first.is_active(); }, 10));
    EXPECT_TRUE(world.browser.applicationActive);
    world.browser.remindBreak();
    EXPECT_EQ(world.browser.activeMinutes, 1);
    EXPECT_EQ(world.browser.idleMinutes, 0);

    // A window that leaves the program no longer counts.
    application->remove_window(first);
    application->remove_window(second);
    EXPECT_FALSE(world.browser.applicationActive);
}

TEST(MemoryReliefTest, criticalPressureEmptiesTheHorizonPicturesAndAWarningDoesNot)
{
    ensureToolkit();
    ShellWorld world;
    installMemoryReliefHooks();
    ASSERT_TRUE(horizonWallpaperImage("jour", false));
    ASSERT_TRUE(horizonWallpaperImage("nuit", true));
    ASSERT_EQ(horizonWallpaperCacheCount(), 2u);

    world.browser.relieveMemoryPressure(MemoryPressure::warning);
    // A warning empties no cache, even a moment later.
    ASSERT_TRUE(runPast(0.2));
    EXPECT_EQ(horizonWallpaperCacheCount(), 2u);

    world.browser.relieveMemoryPressure(MemoryPressure::critical);
    EXPECT_TRUE(runUntil([] { return horizonWallpaperCacheCount() == 0; }, 5));
    setHorizonCacheEmptier(nullptr);
}

}
}
