// The intro in the TV window: it opens the mode, Escape pressed during it
// skips to the home, and left alone it hands over to the home by itself.
// (Named to run after the manager's tests: a key pressed here would leave a
// later focus request without a newer user time.)
#include "TVTestSupport.h"
#include "RealInput.h"
#include "TestWaits.h"

#include "tv/CinemaHorizon.h"
#include "tv/TVIntro.h"

namespace vantrel {
namespace {

using test::pressKeys;
using test::runFor;
using test::runUntil;

class TVIntroWindowTest : public test::TVDisplayTest { };

TEST_F(TVIntroWindowTest, theTVModeOpensOnTheIntroAndEscapeSkipsIt)
{
    world.manager.open();
    auto* root = test::rootView(world.manager);
    ASSERT_TRUE(root);
    auto& model = root->model();
    ASSERT_TRUE(runUntil([&] { return world.manager.window()->is_active() && root->has_focus(); }, 10));
    ASSERT_EQ(model.screen.get().kind, TVModel::Screen::Kind::intro);
    ASSERT_TRUE(root->intro()->sequence().isStarted());
    ASSERT_TRUE(pressKeys("Escape"));
    ASSERT_TRUE(runUntil([&] { return model.screen.get() == TVModel::Screen::home(); }, 5));
    EXPECT_TRUE(root->intro()->isFinished());
    EXPECT_EQ(root->intro()->full(), 1);
    // The window stays: the key only ended the intro. Two more leave the
    // mode: to the section bar, then out.
    ASSERT_TRUE(test::runPast(0.3));
    EXPECT_TRUE(world.manager.window());
    ASSERT_TRUE(runUntil([&] { auto* focus = world.manager.window()->get_focus(); return focus && focus != root; }, 5));
    ASSERT_TRUE(pressKeys("Escape"));
    ASSERT_TRUE(runUntil([&] { return model.row.get() == -1; }, 5));
    ASSERT_TRUE(pressKeys("Escape"));
    EXPECT_TRUE(runUntil([&] { return !world.manager.window(); }, 5));
    EXPECT_TRUE(runUntil([&] { return browserWindow->is_active(); }, 5));
}

TEST_F(TVIntroWindowTest, theIntroHandsOverToTheHomeByItself)
{
    world.manager.open();
    auto* root = test::rootView(world.manager);
    ASSERT_TRUE(root);
    ASSERT_TRUE(runUntil([&] { return root->model().screen.get() == TVModel::Screen::home(); }, 10));
    EXPECT_TRUE(root->intro()->isFinished());
    // Once the crossfade has hidden it, its picture costs no more frames.
    EXPECT_TRUE(runUntil([&] { return !root->intro()->horizon().isTicking(); }, 5));
}

}
}
