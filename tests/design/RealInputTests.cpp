// The tests' own real input: a window that a test gives the keyboard gets it
// whatever the X server did with it before.
#include "DesignTestSupport.h"
#include "RealInput.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <gdk/x11/gdkx.h>

#include <string>

namespace vantrel::test {
namespace {

TEST(RealInputFocus, theKeyboardTheServerGaveToTheRootComesBackAndFollowsThePointerAgain)
{
    Gtk::Label firstText("Première fenêtre");
    ShownWindow first(firstText);
    RealInput input(first.window());
    ASSERT_TRUE(input.available());
    ASSERT_TRUE(input.focus());
    // A click first, as in any road: the toolkit's own request for the
    // keyboard carries the time of the last input it had, older than the
    // server's move below, and so is refused.
    ASSERT_TRUE(input.clickCentre(firstText));

    // What the server does when a window that has the keyboard closes: it
    // gives the keyboard to the screen's root, where the pointer no longer
    // moves it (the pointer went elsewhere meanwhile).
    auto root = gdk_x11_display_get_xrootwindow(GDK_X11_DISPLAY(first.window().get_display()->gobj()));
    ASSERT_TRUE(runXdotool({ "mousemove", "1000", "800", "windowfocus", std::to_string(root) }));
    ASSERT_TRUE(runUntil([&] { return !first.window().is_active(); }, 5)) << "the root never took the keyboard";

    EXPECT_TRUE(input.focus());
    EXPECT_TRUE(first.window().is_active());

    // A window shown afterwards gets the keyboard as the pointer goes over
    // it, without any help: none was left set on the first.
    Gtk::Label secondText("Seconde fenêtre");
    ShownWindow second(secondText, 200, 120);
    ASSERT_TRUE(runUntil([&] { return second.window().get_mapped(); }, 5));
    std::string secondID = std::to_string(gdk_x11_surface_get_xid(second.window().get_surface()->gobj()));
    ASSERT_TRUE(runXdotool({ "mousemove", "--window", secondID, "20", "20" }));
    EXPECT_TRUE(runUntil([&] { return second.window().is_active(); }, 5)) << "the keyboard no longer follows the pointer";
}

}
}
