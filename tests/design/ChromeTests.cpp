/*
 * Checks the chrome's small widgets partly as pure numbers and partly by running them. Opacities,
 * bar widths and shimmer positions are asked of static functions with plain values. The tests
 * about frames put the widget in a shown window and wait with runUntil, then compare tick counts
 * or read the state the widget has reached. Managed widgets belong to the box they are appended
 * to, so their raw pointers hold only while that box lives.
 */
#include "DesignTestSupport.h"
#include "design/ButtonFace.h"
#include "design/ChromeIconButton.h"
#include "design/ChromeSurface.h"
#include "design/ColorScheme.h"
#include "design/PressableStyle.h"
#include "design/SymbolImage.h"
#include "design/VnPalette.h"
#include "design/ZelthLoadingBar.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>

namespace vantrel {

TEST(ChromeSurfaceTests, levelsDrawTheTablesOpacities)
{
    // A row holds one level's whole style in light and in dark. The styles are compared as a unit,
    // so a single changed figure fails the row.
    struct Case {
        ChromeLevel level;
        ChromeSurfaceStyle light;
        ChromeSurfaceStyle dark;
    };
    const Case cases[] = {
        { ChromeLevel::none, { 0, 0, 0 }, { 0, 0, 0 } },
        { ChromeLevel::hover, { 0.22, 0, 0 }, { 0.07, 0, 0 } },
        { ChromeLevel::field, { 0.30, 0.35, 0 }, { 0.08, 0.08, 0 } },
        { ChromeLevel::selected, { 0.78, 0.60, 0.08 }, { 0.16, 0.12, 0.25 } },
    };
    for (const auto& [level, light, dark] : cases) {
        EXPECT_EQ(ChromeSurfaceStyle::of(level, false), light);
        EXPECT_EQ(ChromeSurfaceStyle::of(level, true), dark);
    }
}

TEST(ChromeSurfaceTests, aSurfaceReadsTheSchemeItSitsIn)
{
    // The scheme is set on the box and read on the surface, so the surface has to find it through
    // its parent. Switching back to light shows that the dark style was not kept.
    Gtk::Box box;
    auto* surface = Gtk::make_managed<ChromeSurface>(ChromeLevel::selected, 8);
    box.append(*surface);
    setColorScheme(box, ColorScheme::dark);
    EXPECT_EQ(surface->currentStyle(), ChromeSurfaceStyle::of(ChromeLevel::selected, true));
    setColorScheme(box, ColorScheme::light);
    EXPECT_EQ(surface->currentStyle(), ChromeSurfaceStyle::of(ChromeLevel::selected, false));
    // Off screen a level change lands at once.
    surface->setLevel(ChromeLevel::none, Spring { 0.3, 0.55 });
    // Read with no frame in between: a spring was passed, but the box was never put in a window,
    // so the final style must already be there.
    EXPECT_EQ(surface->currentStyle(), ChromeSurfaceStyle::of(ChromeLevel::none, false));
}

TEST(LoadingBarTests, theBarIsNeverNarrowerThanEightPercent)
{
    struct Case {
        double progress;
        double width;
    };
    // The floor is 8% of the full width, here 0.08 × 500 = 40. Progress 0 and 0.05 are raised to
    // it, 0.08 meets it exactly, and from there the width is plain progress × 500.
    const Case cases[] = { { 0, 40 }, { 0.05, 40 }, { 0.08, 40 }, { 0.5, 250 }, { 1, 500 } };
    for (const auto& [progress, width] : cases)
        EXPECT_DOUBLE_EQ(ZelthLoadingBar::barWidth(progress, 500), width) << progress;
}

TEST(LoadingBarTests, theShimmerCrossesTheBarOnceEveryNinthOfASecondMore)
{
    EXPECT_DOUBLE_EQ(ZelthLoadingBar::shimmerPhase(0), 0);
    // The phase is the fractional part of seconds × 0.9: half a second gives 0.45. A pass lasts 1
    // / 0.9, about 1.11 s, so the same half second one pass later gives 0.45 again.
    EXPECT_NEAR(ZelthLoadingBar::shimmerPhase(0.5), 0.45, 1e-12);
    EXPECT_NEAR(ZelthLoadingBar::shimmerPhase(1.0 / 0.9 + 0.5), 0.45, 1e-9);
    // It enters from just outside the leading edge and leaves at the bar's end.
    EXPECT_DOUBLE_EQ(ZelthLoadingBar::shimmerOffset(0, 200), -70);
    EXPECT_DOUBLE_EQ(ZelthLoadingBar::shimmerOffset(1, 200), 200);
}

TEST(LoadingBarTests, aHiddenBarsClockStops)
{
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    auto* bar = Gtk::make_managed<ZelthLoadingBar>(0.4, true);
    box.append(*bar);
    test::ShownWindow shown(box);
    // A few ticks have to be seen first; otherwise a bar that never ticked would pass the check
    // for a stopped clock below.
    ASSERT_TRUE(test::runUntil([&] { return bar->timeline().tickCount() > 3; }));
    EXPECT_EQ(bar->get_height(), 3);

    // Hidden: not one more frame.
    bar->set_visible(false);
    EXPECT_FALSE(bar->timeline().isRunning());
    // Counted after hiding, so ticks made while the bar was visible do not matter; the main loop
    // then runs for 0.3 s and must add none.
    auto ticks = bar->timeline().tickCount();
    test::runFor(0.3);
    EXPECT_EQ(bar->timeline().tickCount(), ticks);

    // Shown again while a load is on: the shimmer moves again.
    bar->set_visible(true);
    ASSERT_TRUE(test::runUntil([&] { return bar->timeline().tickCount() > ticks; }));

    // The load ends: the bar fades out, then nothing ticks.
    bar->setLoadVisible(false);
    // The timeline stops at once, while the fade is followed through isAnimating. The opacity is
    // therefore read only when that has ended, and the tick count is taken afresh.
    EXPECT_FALSE(bar->timeline().isRunning());
    ASSERT_TRUE(test::runUntil([&] { return !bar->isAnimating(); }));
    EXPECT_EQ(bar->currentOpacity(), 0);
    ticks = bar->timeline().tickCount();
    test::runFor(0.3);
    EXPECT_EQ(bar->timeline().tickCount(), ticks);
}

TEST(ChromeIconButtonTests, theTooltipIsTheAccessibleNameAndEveryClickCounts)
{
    int actions = 0;
    // The second argument has to serve both as tooltip and as accessible name. The two clicks
    // below follow each other without a wait, so neither the tap count nor the action may drop a
    // quick repeat.
    ChromeIconButton button("arrow.clockwise", "Recharger", false, 13, [&] { ++actions; });
    EXPECT_EQ(button.get_tooltip_text(), "Recharger");
    EXPECT_TRUE(test::hasAccessibleName(button, "Recharger"));
    test::click(button);
    test::click(button);
    EXPECT_EQ(button.taps(), 2);
    EXPECT_EQ(actions, 2);
    // The whole 28 × 26 frame is the control.
    int minimum = 0;
    int natural = 0;
    int baseline = 0;
    // The -1 asks for the width without a fixed height. The minimum is what counts here, since a
    // parent may give less than the natural size; the baselines are not used, so one variable
    // takes both.
    button.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    EXPECT_GE(minimum, 28);
    button.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, baseline, baseline);
    EXPECT_GE(minimum, 26);
}

TEST(ChromeIconButtonTests, anActiveButtonUsesTheAccentAndTheSelectedSurface)
{
    ChromeIconButton button("sidebar.left", "Barre latérale", true, 13, [] { });
    EXPECT_EQ(button.surface().level(), ChromeLevel::selected);
    ASSERT_TRUE(button.symbol().gradient());
    EXPECT_EQ(*button.symbol().gradient(), accentGradient());

    // Switching off has to undo both signs of the active state: the surface level and the
    // gradient.
    button.setActive(false);
    EXPECT_EQ(button.surface().level(), ChromeLevel::none);
    EXPECT_FALSE(button.symbol().gradient());
    EXPECT_DOUBLE_EQ(button.symbol().colorOpacity(), ChromeIconButton::symbolOpacity(false));
}

TEST(ChromeIconButtonTests, pressFeedbackSpringsTheFace)
{
    Gtk::Button button;
    button.set_child(*Gtk::make_managed<SymbolImage>("star", 13));
    // The button needs its child before this call: apply moves the image into the face and makes
    // the face the button's new child.
    auto* face = PressableStyle::apply(button);
    EXPECT_EQ(button.get_child(), face);
    EXPECT_NE(dynamic_cast<SymbolImage*>(face->child()), nullptr);
    Gtk::Box box;
    box.append(button);
    test::ShownWindow shown(box);
    face->setPressed(true);
    // The face must be well pressed in before it is let go; released at once, it would have hardly
    // any way back and no overshoot to see.
    ASSERT_TRUE(test::runUntil([&] { return face->contentScale() < 0.9; }));
    face->setPressed(false);
    // The release overshoots slightly before it rests at full size.
    double largest = 0;
    // The condition also does the sampling: each time it is asked, it keeps the largest scale so
    // far. It ends on exactly 1.0, so the spring has to land on full size and not merely near it.
    ASSERT_TRUE(test::runUntil([&] {
        largest = std::max(largest, face->contentScale());
        return face->contentScale() == 1.0 && face->pressedAmount() == 0;
    }));
    EXPECT_GT(largest, 1.0);
}

}
