/*
 * Checks the split view: the ratio between two panes, the drop that opens or swaps them, and which
 * pane has the focus. The geometry and payload rules are tested as plain functions with worked
 * numbers. The fixture tests then change the selected tab, secondary tab and focused pane of the
 * browser store and see how the content area and panes respond. A split exists while secondaryID
 * holds a tab, and the drop target while the drag watcher holds one.
 */
#include "WindowTestSupport.h"
#include "TestWaits.h"

#include "shell/ContentArea.h"
#include "shell/PaneView.h"
#include "shell/SplitDropPreview.h"
#include "shell/SplitHandle.h"
#include "shell/TabSplitDrop.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// For a width of 800 the middle is 400: 399.9 is still left, and 400 exactly is right.
TEST(TabSplitDropTest, theMiddleLineBelongsToTheRightHalf)
{
    struct Case {
        double x;
        bool left;
    };
    const Case cases[] = { { 0, true }, { 399.9, true }, { 400, false }, { 799, false } };
    for (const auto& testCase : cases)
        EXPECT_EQ(TabSplitDrop::isLeftHalf(testCase.x, 800), testCase.left) << testCase.x;
}

// Blanks around the id are trimmed, but the rest must be a complete id: the last text lacks its
// final group and is refused.
TEST(TabSplitDropTest, onlyTheTextOfATabIDIsAPayload)
{
    auto id = Uuid::random();
    EXPECT_EQ(TabSplitDrop::tabID(id.text()), id);
    std::string padded(" ");
    padded.append(id.text()).append("\n");
    EXPECT_EQ(TabSplitDrop::tabID(padded), id);
    for (const char* text : { "", "https://exemple.test/", "file:///tmp/photo.png", "pas un onglet", "12345678-1234-1234-1234" })
        EXPECT_FALSE(TabSplitDrop::tabID(text)) << text;
}

// A drag counts for a twentieth of its share of the width: 100 / 1000 * 0.05 moves 0.5 to 0.505.
// The result is held between 0.2 and 0.8. With a width of zero taken as 1, 10 points add 0.5 and
// the sum is cut to 0.8.
TEST(SplitHandleTest, draggingMovesAFractionOfTheWayAndStaysWithinBounds)
{
    struct Case {
        double ratio;
        double translation;
        double total;
        double expected;
    };
    const Case cases[] = {
        { 0.5, 100, 1000, 0.505 },
        { 0.5, -100, 1000, 0.495 },
        { 0.79, 100000, 1000, 0.8 },
        { 0.21, -100000, 1000, 0.2 },
        { 0.5, 10, 0, 0.8 }, // A zero width counts as one point.
    };
    for (const auto& testCase : cases)
        EXPECT_NEAR(SplitHandle::draggedRatio(testCase.ratio, testCase.translation, testCase.total), testCase.expected, 1e-9);
}

TEST(ContentAreaTest, theLeftPaneNeverShrinksUnder240Points)
{
    // 1006 less 6 points, halved, is 500. The next line would come to about 80 and is raised to
    // 240; in the last, the minimum wins even though it exceeds the whole width of 200.
    EXPECT_DOUBLE_EQ(ContentArea::primaryPaneWidth(1006, 0.5), 500);
    EXPECT_DOUBLE_EQ(ContentArea::primaryPaneWidth(406, 0.2), 240);
    EXPECT_DOUBLE_EQ(ContentArea::primaryPaneWidth(200, 0.8), 240);
}

class SplitViewTest : public test::WindowTest { };

TEST_F(SplitViewTest, aSecondaryTabOpensTheSplitAndTheGripKeepsTheRatioInBounds)
{
    auto left = addTab("Gauche");
    auto right = addTab("Droite");
    // The left tab is selected first, so that the other one can become the secondary tab.
    world.browser.select(left);
    ContentArea area(world.browser, world.settings, dragWatcher);
    show(area);
    ASSERT_TRUE(area.primaryPane());
    EXPECT_FALSE(area.secondaryPane());
    EXPECT_FALSE(area.handle());

    world.browser.secondaryID.set(right->id);
    ASSERT_TRUE(area.secondaryPane());
    ASSERT_TRUE(area.handle());
    EXPECT_EQ(area.secondaryPane()->tab(), right);
    EXPECT_DOUBLE_EQ(area.splitRatio(), 0.5);

    // One move adds 250 divided by the width, or 0.25 at 1000 points. Repeating it reaches the
    // bound without depending on the width the test window got.
    for (int move = 0; move < 400; ++move)
        area.handle()->dragMoved(5000);
    EXPECT_DOUBLE_EQ(area.splitRatio(), SplitHandle::maximumRatio);
    for (int move = 0; move < 400; ++move)
        area.handle()->dragMoved(-5000);
    EXPECT_DOUBLE_EQ(area.splitRatio(), SplitHandle::minimumRatio);

    // Closing and opening the split again keeps the ratio.
    world.browser.secondaryID.set(std::nullopt);
    EXPECT_FALSE(area.secondaryPane());
    // The area reopens at the minimum and not at the initial 0.5, so the ratio outlives the handle
    // and the second pane.
    world.browser.secondaryID.set(right->id);
    EXPECT_DOUBLE_EQ(area.splitRatio(), SplitHandle::minimumRatio);
}

TEST_F(SplitViewTest, theDropTargetExistsOnlyWhileATabIsDragged)
{
    auto tab = addTab("Seul");
    world.browser.select(tab);
    ContentArea area(world.browser, world.settings, dragWatcher);
    show(area);
    EXPECT_FALSE(area.drop());
    dragWatcher.draggingTab.set(tab->id);
    ASSERT_TRUE(area.drop());
    area.drop()->dropEntered(10);
    // The side is an optional: true is left, false is right, and no value means that nothing
    // hovers. That is why the right side is compared with false, while the check after
    // dropExited() tests for emptiness.
    EXPECT_EQ(area.dropSide(), true);
    EXPECT_EQ(area.dropPreview().labelText(), "Ouvrir à gauche");
    area.drop()->dropUpdated(area.get_width() * 0.5);
    EXPECT_EQ(area.dropSide(), false);
    EXPECT_EQ(area.dropPreview().labelText(), "Ouvrir à droite");
    area.drop()->dropExited();
    EXPECT_FALSE(area.dropSide());
    dragWatcher.draggingTab.set(std::nullopt);
    EXPECT_FALSE(area.drop());
}

TEST_F(SplitViewTest, aDropOfSomethingElseThanATabIsRefused)
{
    auto first = addTab("Premier");
    auto second = addTab("Second");
    world.browser.select(first);
    // The width comes from a callback, fixed at 800 here, so the drops below at 400 and 399 fall
    // on either side of the middle.
    TabSplitDrop drop(world.browser, [] { return 800.0; }, [](std::optional<bool>) { });

    EXPECT_FALSE(drop.performDrop("https://exemple.test/", 100));
    // A well-formed id that belongs to no tab is refused like any other text.
    EXPECT_FALSE(drop.performDrop(Uuid::random().text(), 100));
    // An accepted drop takes effect later, through the main loop. Running the loop here gives a
    // wrongly accepted one the time to show itself.
    ASSERT_TRUE(test::runPast(0.05));
    EXPECT_FALSE(world.browser.secondaryID.get());

    // The secondary tab dropped on the right half opens there with the focus.
    EXPECT_TRUE(drop.performDrop(second->id.text(), 400));
    ASSERT_TRUE(test::runUntil([&] { return world.browser.secondaryID.get().has_value(); }));
    EXPECT_EQ(world.browser.secondaryID.get(), second->id);
    EXPECT_EQ(world.browser.selectedID.get(), first->id);
    EXPECT_EQ(world.browser.focusedPane.get(), Pane::secondary);

    // Dropped on the left half it swaps the panes.
    EXPECT_TRUE(drop.performDrop(second->id.text(), 399));
    // second is already the secondary tab, so dropping it on the left makes it the selected one
    // and moves first to the other side, instead of showing one tab twice.
    ASSERT_TRUE(test::runUntil([&] { return world.browser.selectedID.get() == second->id; }));
    EXPECT_EQ(world.browser.secondaryID.get(), first->id);
    EXPECT_EQ(world.browser.focusedPane.get(), Pane::primary);
}

TEST_F(SplitViewTest, aClickFocusesTheUnfocusedPaneOfASplitOnly)
{
    auto left = addTab("Gauche");
    auto right = addTab("Droite");
    world.browser.select(left);
    PaneView single(world.browser, world.settings, left, Pane::primary);
    EXPECT_TRUE(PaneView::isFocused(Pane::primary, world.browser));
    // Without a split both panes count as focused, so the click that follows changes nothing.
    EXPECT_TRUE(PaneView::isFocused(Pane::secondary, world.browser));
    single.paneClicked();
    EXPECT_EQ(world.browser.focusedPane.get(), Pane::primary);

    world.browser.secondaryID.set(right->id);
    // The focus is moved to the other pane first; otherwise the click below would have nothing to
    // change.
    world.browser.focusedPane.set(Pane::secondary);
    PaneView pane(world.browser, world.settings, left, Pane::primary);
    EXPECT_FALSE(PaneView::isFocused(Pane::primary, world.browser));
    pane.paneClicked();
    EXPECT_EQ(world.browser.focusedPane.get(), Pane::primary);
    EXPECT_TRUE(PaneView::isFocused(Pane::primary, world.browser));
}

// Without a split the sheet is drawn plainly. In a split the focused pane gets the white border,
// and the other shrinks to 0.995 and fades to 0.92 without one.
TEST(PaneViewTest, onlyTheUnfocusedPaneOfASplitIsDimmed)
{
    struct Case {
        bool split;
        bool focused;
        double scale;
        double opacity;
        bool white;
    };
    const Case cases[] = {
        { false, true, 1, 1, false },
        { true, true, 1, 1, true },
        { true, false, 0.995, 0.92, false },
    };
    for (const auto& testCase : cases) {
        auto look = PaneView::sheetLook(testCase.split, testCase.focused);
        EXPECT_DOUBLE_EQ(look.scale, testCase.scale);
        EXPECT_DOUBLE_EQ(look.opacity, testCase.opacity);
        EXPECT_EQ(look.whiteBorder, testCase.white);
    }
}

// The padding is 8 points: the height is 600 - 2 * 8 = 584, the left card starts at 8 and the
// right one ends at 808 - 8 = 800.
TEST(SplitDropPreviewTest, theCardCoversItsHalfInsideThePadding)
{
    auto left = SplitDropPreview::cardFrame(true, 808, 600);
    EXPECT_DOUBLE_EQ(left.x, 8);
    EXPECT_DOUBLE_EQ(left.width, 400);
    EXPECT_DOUBLE_EQ(left.height, 584);
    auto right = SplitDropPreview::cardFrame(false, 808, 600);
    EXPECT_DOUBLE_EQ(right.x + right.width, 800);
}

}
}
