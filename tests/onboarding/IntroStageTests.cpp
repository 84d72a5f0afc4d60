// The stage around the onboarding window: the window's own buttons and
// shadow go and come back, one dark click-through window fades in beneath
// it on X11 and out again, whatever order begin and end come in.
#include "OnboardingTestSupport.h"
#include "TestWaits.h"

#include "onboarding/IntroStage.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "shell/WindowButtons.h"
#include "storage/SettingsStore.h"

#include <gdkmm/monitor.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>

// Last: Xlib's macros would clash with the headers above.
#include <gdk/x11/gdkx.h>

namespace vantrel::test {
namespace {

class IntroStageTest : public ::testing::Test {
protected:
    IntroStageTest()
    {
        ensureToolkit();
        content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        buttons = makeWindowButtons();
        content->append(*buttons);
        shown = std::make_unique<ShownOnboardingWindow>(*content, 600, 400);
    }

    ~IntroStageTest() override
    {
        stage.end();
        EXPECT_TRUE(runUntil([&] { return stage.leavingCount() == 0; }, 5)) << "the stage never let its steps go";
    }

    Gtk::Window& window() { return shown->window(); }
    bool buttonsShown() { return buttons->get_visible(); }
    [[nodiscard]] bool fadedOut()
    {
        return runUntil([&] { return stage.leavingCount() == 0 && visibleDimmers() == 0; }, 10);
    }

    TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    IntroStage stage { settings };
    Gtk::Box* content { nullptr };
    Gtk::Box* buttons { nullptr };
    std::unique_ptr<ShownOnboardingWindow> shown;
};

TEST_F(IntroStageTest, beginHidesTheButtonsAndShadowAndFadesInOneDarkWindowBeneath)
{
    stage.begin(window());
    EXPECT_FALSE(buttonsShown());
    EXPECT_TRUE(window().has_css_class("vn-intro-stage"));
    ASSERT_NE(stage.dimmer(), nullptr);
    Gtk::Window& dark = *stage.dimmer();
    EXPECT_TRUE(dark.has_css_class("vn-intro-dimmer"));
    EXPECT_FALSE(dark.get_decorated());
    // The toolkit keeps opacity in steps of 1/255.
    EXPECT_TRUE(runUntil([&] { return dark.get_opacity() >= IntroStage::dimmedOpacity - 0.005; }, 10));
    // It stops there.
    ASSERT_TRUE(runPast(0.1));
    EXPECT_NEAR(dark.get_opacity(), 0.84, 0.005);
    // It covers the monitor.
    auto monitors = window().get_display()->get_monitors();
    auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
    Gdk::Rectangle frame;
    monitor->get_geometry(frame);
    EXPECT_EQ(dark.get_width(), frame.get_width());
    EXPECT_EQ(dark.get_height(), frame.get_height());
    GdkSurface* surface = gtk_native_get_surface(dark.get_native()->gobj());
    Display* xdisplay = gdk_x11_display_get_xdisplay(window().get_display()->gobj());
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(xdisplay, gdk_x11_display_get_xrootwindow(window().get_display()->gobj()), &root, &parent, &children, &count);
    // Directly beneath the onboarding window in the stacking order.
    Window darkID = gdk_x11_surface_get_xid(surface);
    Window mainID = gdk_x11_surface_get_xid(gtk_native_get_surface(window().get_native()->gobj()));
    int darkAt = -1;
    int mainAt = -1;
    for (unsigned index = 0; index < count; ++index) {
        if (children[index] == darkID)
            darkAt = static_cast<int>(index);
        if (children[index] == mainID)
            mainAt = static_cast<int>(index);
    }
    XFree(children);
    ASSERT_GE(darkAt, 0);
    EXPECT_EQ(darkAt + 1, mainAt);

    // A second begin changes nothing.
    stage.begin(window());
    EXPECT_EQ(stage.dimmer(), &dark);
    EXPECT_EQ(visibleDimmers(), 1);

    stage.end();
    EXPECT_TRUE(buttonsShown());
    EXPECT_FALSE(window().has_css_class("vn-intro-stage"));
    EXPECT_EQ(stage.dimmer(), nullptr);
    EXPECT_TRUE(fadedOut());
}

TEST_F(IntroStageTest, endWithoutBeginOrTwiceIsSafe)
{
    stage.end();
    stage.end();
    EXPECT_TRUE(buttonsShown());
    stage.begin(window());
    stage.end();
    stage.end();
    EXPECT_TRUE(buttonsShown());
    EXPECT_TRUE(fadedOut());
    // Begin after end builds a new dark window.
    stage.begin(window());
    EXPECT_NE(stage.dimmer(), nullptr);
    EXPECT_EQ(visibleDimmers(), 1);
}

TEST_F(IntroStageTest, reducedMotionKeepsTheStageWithoutADarkWindow)
{
    settings.reduceMotion.set(true);
    stage.begin(window());
    EXPECT_FALSE(buttonsShown());
    EXPECT_EQ(stage.dimmer(), nullptr);
    // No dark window comes later either.
    ASSERT_TRUE(runPast(0.2));
    EXPECT_EQ(visibleDimmers(), 0);
    stage.end();
    EXPECT_TRUE(buttonsShown());
    EXPECT_FALSE(window().has_css_class("vn-intro-stage"));

    // Staged without a dark window, a second window takes the stage over:
    // the first gets its buttons back at once.
    stage.begin(window());
    Gtk::Window other;
    auto* otherButtons = makeWindowButtons();
    other.set_child(*otherButtons);
    other.present();
    ASSERT_TRUE(runUntil([&] { return other.get_mapped(); }));
    stage.begin(other);
    EXPECT_TRUE(buttonsShown());
    EXPECT_FALSE(otherButtons->get_visible());
    stage.end();
    EXPECT_TRUE(otherButtons->get_visible());
    other.destroy();
}

TEST_F(IntroStageTest, aWindowClosedBeforeTheEndOnlyTakesTheDarkWindowAway)
{
    auto* other = new Gtk::Window();
    auto* otherButtons = makeWindowButtons();
    other->set_child(*otherButtons);
    other->present();
    ASSERT_TRUE(runUntil([&] { return other->get_mapped(); }));
    stage.begin(*other);
    EXPECT_EQ(stage.window(), other);
    EXPECT_FALSE(otherButtons->get_visible());
    other->destroy();
    delete other;
    EXPECT_EQ(stage.window(), nullptr);
    stage.end();
    EXPECT_TRUE(fadedOut());
}

}
}
