/*
 * Checks the overlay that draws an agent's cursor over one tab's pane. The tests write a cursor
 * value to the browser store and read the overlay's state back, so the store is the one path by
 * which data reaches the widget. A cursor carries the tab it belongs to, and the overlay shows it
 * just when that tab is its own. The last test needs no window: it checks the pointer's geometry
 * from static functions.
 */
#include "WindowTestSupport.h"

#include "agents/views/AgentMascotView.h"
#include "shell/AgentCursorOverlay.h"
#include "shell/OverlayStylesheet.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace vantrel::test {
namespace {

class AgentCursorTest : public WindowTest {
protected:
    AgentCursorTest() { installOverlayStylesheet(); }

    // Replaces the whole cursor in the store and never calls the overlay, so each expectation
    // after it also proves that the overlay follows the store.
    void point(const Uuid& tab, double x, double y, bool clicking = false, std::string label = "Clic")
    {
        world.browser.agentCursor.set(AgentCursor { tab, { x, y }, clicking, std::move(label) });
    }

    Uuid paneTab { Uuid::random() };
    Uuid otherTab { Uuid::random() };
    // Declared after paneTab because members are initialised in declaration order and the overlay
    // is built from that id.
    AgentCursorOverlay* overlay { Gtk::make_managed<AgentCursorOverlay>(world.browser, paneTab) };
};

TEST_F(AgentCursorTest, showsThePointerOnlyForItsOwnTab)
{
    show(*overlay);
    EXPECT_FALSE(overlay->isShowing());
    // An overlay that could be targeted would catch the clicks meant for the page below it.
    EXPECT_FALSE(overlay->get_can_target());

    point(otherTab, 40, 40);
    EXPECT_FALSE(overlay->isShowing());
    EXPECT_FALSE(overlay->capsule().get_visible());

    point(paneTab, 120, 80, false, "Saisie");
    EXPECT_TRUE(overlay->isShowing());
    // No main loop runs between setting the cursor and this check, so a first point is taken at
    // once, without a glide.
    EXPECT_EQ(overlay->shownPoint(), (AgentCursor::Point { 120, 80 }));
    EXPECT_TRUE(overlay->capsule().get_visible());
    EXPECT_EQ(overlay->label().get_text(), "Saisie");
    // The capsule is led by the persona who acts in pages, typing.
    EXPECT_EQ(overlay->capsule().get_first_child(), &overlay->mascot());
    EXPECT_EQ(overlay->mascot().kind(), AgentKind::brume);
    EXPECT_EQ(overlay->mascot().activity(), AgentActivity::typing);
    EXPECT_EQ(overlay->mascot().size(), 20);

    world.browser.agentCursor.set(std::nullopt);
    EXPECT_FALSE(overlay->isShowing());
}

TEST_F(AgentCursorTest, thePointerGlidesToTheNewPointWithTheLabelBesideIt)
{
    show(*overlay);
    point(paneTab, 100, 60);
    point(paneTab, 300, 200);
    // A second point is reached by animation, so the test polls until the shown point equals the
    // target exactly.
    EXPECT_TRUE(runUntil([&] { return overlay->shownPoint() == AgentCursor::Point { 300, 200 }; }, 5));
    float x = 0;
    float y = 0;
    // The capsule is placed by a transform on its GtkFixed child, so its translation is the real
    // position: here 316 and 220.
    gsk_transform_to_translate(gtk_fixed_get_child_transform(overlay->gobj(), GTK_WIDGET(overlay->capsule().gobj())), &x, &y);
    // The pointer frame starts 2 points up and left of the target; the label
    // hangs at (+18, +22) from that corner, wherever the point is.
    EXPECT_FLOAT_EQ(x, 300 - 2 + 18);
    EXPECT_FLOAT_EQ(y, 200 - 2 + 22);
}

TEST_F(AgentCursorTest, aClickShowsTheClickLookUntilItEnds)
{
    show(*overlay);
    point(paneTab, 50, 50, true);
    EXPECT_TRUE(overlay->clicking());
    EXPECT_EQ(overlay->mascot().activity(), AgentActivity::clicking);
    // The same point is sent again with the flag off, so the change of look depends on the flag
    // and not on a move.
    point(paneTab, 50, 50, false);
    EXPECT_FALSE(overlay->clicking());
    EXPECT_EQ(overlay->mascot().activity(), AgentActivity::typing);
}

TEST(AgentCursorShape, thePointersTipLandsWithinOnePointOfTheTarget)
{
    const auto& path = AgentCursorOverlay::pointerPath();
    EXPECT_EQ(path.front().kind, AgentCursorOverlay::PathStep::Kind::move);
    EXPECT_EQ(path.back().kind, AgentCursorOverlay::PathStep::Kind::close);
    auto origin = AgentCursorOverlay::pointerOrigin({ 100, 100 });
    // Path coordinates are fractions of the pointer's size, so they are scaled by its width and
    // height before the origin is added. The first step is the tip.
    double tipX = origin.x + path.front().x * AgentCursorOverlay::pointerWidth;
    double tipY = origin.y + path.front().y * AgentCursorOverlay::pointerHeight;
    EXPECT_NEAR(tipX, 100, 1);
    EXPECT_NEAR(tipY, 100, 1);
}

}
}
