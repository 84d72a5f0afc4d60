/*
 * Checks the main window's layout and the parts that come and go with the stores. The first tests
 * call static functions with plain numbers and need no window. The others build a view on the
 * fixture's stores, change a store value and look at which child widgets exist afterwards. Some
 * children follow at once and others after the main loop has run, which is why some checks wait
 * and others do not. The slot for a top bar is static, so a test that fills it empties it again.
 */
#include "WindowTestSupport.h"
#include "TestWaits.h"

#include "design/GlassBackground.h"
#include "shell/BrowserWindowView.h"
#include "shell/CommandBarView.h"
#include "shell/ContentArea.h"
#include "shell/PrivateWipe.h"
#include "shell/SidebarPeek.h"
#include "shell/WindowSlots.h"

#include <giomm/menu.h>
#include <gtkmm/box.h>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

using Insets = BrowserWindowView::Insets;

// An arrangement gives the layout, whether it is compact, whether the sidebar is on the right,
// whether a panel is open, and the gap. The first two numbers of an Insets are the left and right
// sides: docked left gives 0 then 8, docked right gives 12 then 0. An open panel takes 368 on the
// side away from the sidebar.
TEST(BrowserWindowLayoutTest, theContentIsInsetAsTheSidebarAndPanelsSay)
{
    struct Case {
        BrowserWindowView::Arrangement arrangement;
        Insets content;
        Insets main;
    };
    const Case cases[] = {
        // Docked on the left.
        { { LayoutMode::sidebar, false, false, false, 8 }, { 0, 8, 8, 8 }, { 0, 0, 0, 0 } },
        // Compact, on the left: 8 on the sidebar's side, the strip on top.
        { { LayoutMode::sidebar, true, false, false, 8 }, { 8, 8, 0, 8 }, { 0, 0, 0, 0 } },
        // Compact on the right with a panel: the panel opens on the left.
        { { LayoutMode::sidebar, true, true, true, 8 }, { 8, 8, 0, 8 }, { 368, 0, 0, 0 } },
        // Docked on the right.
        { { LayoutMode::sidebar, false, true, false, 12 }, { 12, 0, 0, 12 }, { 0, 0, 0, 0 } },
        // The top layout with a panel: on the right.
        { { LayoutMode::top, false, false, true, 8 }, { 8, 8, 0, 8 }, { 0, 368, 0, 0 } },
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(BrowserWindowView::contentInsets(testCase.arrangement), testCase.content);
        EXPECT_EQ(BrowserWindowView::mainLayoutInsets(testCase.arrangement), testCase.main);
    }
}

TEST(BrowserWindowLayoutTest, downloadsFlyToTheSidebarOrTheTopRight)
{
    // In a window of 1200 by 800, the sidebar's target is 28 above the bottom edge, and the other
    // one is 150 in from the right and 24 below the top.
    EXPECT_EQ(BrowserWindowView::downloadTarget(1200, 800, true), (BrowserWindowView::Point { 210, 772 }));
    EXPECT_EQ(BrowserWindowView::downloadTarget(1200, 800, false), (BrowserWindowView::Point { 1050, 24 }));
}

TEST(PrivateWipeTest, theCircleGrowsFromNearTheSidebarCornerAndFades)
{
    // 300 by 400 has a diagonal of 500, which serves as the full radius. The circle starts at a
    // thousandth of it, a diameter of 1, and ends at 1000. The corner farthest from (205, 378) is
    // about 430 away, so the final circle covers the whole area.
    auto start = PrivateWipe::circle(300, 400, 0, true);
    EXPECT_DOUBLE_EQ(start.centerX, 205);
    EXPECT_DOUBLE_EQ(start.centerY, 378);
    EXPECT_DOUBLE_EQ(start.diameter, 2 * 500 * 0.001);
    EXPECT_DOUBLE_EQ(start.opacity, 0.85);
    // The last argument picks the starting opacity, 0.85 or 0.5; from the former it has faded to 0
    // at the end.
    EXPECT_DOUBLE_EQ(PrivateWipe::circle(300, 400, 0, false).opacity, 0.5);
    auto end = PrivateWipe::circle(300, 400, 1, true);
    EXPECT_DOUBLE_EQ(end.diameter, 1000);
    EXPECT_DOUBLE_EQ(end.opacity, 0);
}

class BrowserWindowViewTest : public test::WindowTest {
protected:
    // The caller owns the view, so it is destroyed at the end of the test body, before the
    // fixture's stores that it was given.
    std::unique_ptr<BrowserWindowView> makeView()
    {
        return std::make_unique<BrowserWindowView>(BrowserWindowView::Stores { world.browser, world.settings, world.memory, dragWatcher, nullptr, &world.history },
            Gio::Menu::create(), false);
    }
};

TEST_F(BrowserWindowViewTest, derivedValuesFollowTheStores)
{
    // These are static functions of the stores, so the rules can be checked without building a
    // view.
    EXPECT_FALSE(BrowserWindowView::sidebarCollapsed(world.browser, world.settings));
    world.settings.compactMode.set(true);
    EXPECT_TRUE(BrowserWindowView::sidebarCollapsed(world.browser, world.settings));
    world.settings.sidebarOnRight.set(true);
    EXPECT_TRUE(BrowserWindowView::sidebarTrailing(world.settings));
    // Without a top bar the top layout keeps the sidebar where it was.
    world.settings.layout.set(LayoutMode::top);
    EXPECT_TRUE(BrowserWindowView::sidebarTrailing(world.settings));
    // With a top bar in the slot the top layout really applies, and the setting that puts the
    // sidebar on the right no longer counts.
    WindowSlots::topBar = [](BrowserStore&, SettingsStore&) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Box>(); };
    EXPECT_FALSE(BrowserWindowView::sidebarTrailing(world.settings));
    WindowSlots::topBar = nullptr;

    // The agents' flag alone does not open the panel while AI is off, but a library section opens
    // it whatever the AI setting is.
    world.browser.showAgents.set(true);
    world.settings.aiEnabled.set(false);
    EXPECT_FALSE(BrowserWindowView::sidePanelOpen(world.browser, world.settings));
    world.browser.library.set(LibrarySection::history);
    EXPECT_TRUE(BrowserWindowView::sidePanelOpen(world.browser, world.settings));
}

TEST_F(BrowserWindowViewTest, theCommandBarShowsWhileTheStoreHoldsItsStateAndTheBackdropClosesIt)
{
    auto view = makeView();
    show(*view);
    EXPECT_FALSE(view->commandBar());
    world.browser.openCommandBar(true);
    // The bar is created some time after the store changes. This must be an ASSERT, because the
    // next wait uses the pointer.
    ASSERT_TRUE(test::runUntil([&] { return view->commandBar() != nullptr; }));
    ASSERT_TRUE(test::runUntil([&] { return view->commandBar()->field().has_focus(); }));
    // A click on the backdrop clears the store at once, and the widget goes later as a result of
    // that.
    view->backdropClicked();
    EXPECT_FALSE(world.browser.commandBar.get());
    ASSERT_TRUE(test::runUntil([&] { return view->commandBar() == nullptr; }));
}

TEST_F(BrowserWindowViewTest, privateModeIsDarkAndPlaysTheWipeButANewWindowDoesNot)
{
    world.settings.appearanceMode.set("light");
    auto view = makeView();
    show(*view);
    EXPECT_FALSE(view->usesDarkScheme());
    world.browser.enterPrivateMode();
    EXPECT_TRUE(view->usesDarkScheme());
    EXPECT_TRUE(view->privateWipe().toDark());
    // A progress below 1 means that the wipe is still playing, right after the switch to private
    // mode.
    EXPECT_LT(view->privateWipe().progress(), 1);

    // Built while private mode is already on, this view starts dark with its wipe at 1, the
    // finished state, so nothing plays.
    auto second = std::make_unique<BrowserWindowView>(BrowserWindowView::Stores { world.browser, world.settings, world.memory, dragWatcher, nullptr, nullptr },
        Gio::Menu::create(), false);
    EXPECT_TRUE(second->usesDarkScheme());
    EXPECT_DOUBLE_EQ(second->privateWipe().progress(), 1);
    world.browser.exitPrivateMode(BrowserStore::Animated::no);
}

TEST_F(BrowserWindowViewTest, thePeekZoneExistsOnlyForAHiddenSidebarInTheSidebarLayout)
{
    auto view = makeView();
    show(*view);
    // The docked sidebar and the peek zone exclude each other: hiding the sidebar swaps one for
    // the other.
    EXPECT_FALSE(view->peekZone());
    EXPECT_TRUE(view->sidebarSlot());
    world.browser.sidebarHidden.set(true);
    ASSERT_TRUE(view->peekZone());
    EXPECT_FALSE(view->sidebarSlot());

    // This reference is good only as long as the zone exists; the change of layout at the end
    // removes it.
    auto& peek = *view->peekZone();
    // Two local flags stand in for the real questions about menus and the pointer, so each reason
    // to stay open can be tried alone.
    bool transient = false;
    bool near = false;
    peek.transientWindowOpen = [&] { return transient; };
    peek.pointerInPeekZone = [&] { return near; };
    peek.stripEntered();
    EXPECT_TRUE(peek.peek());
    // While a menu is open or the pointer is near, the sidebar stays.
    transient = true;
    peek.sidebarLeft();
    // Past two checks, which keep it.
    ASSERT_TRUE(test::runPast(SidebarPeek::checkInterval * 2.5));
    EXPECT_TRUE(peek.peek());
    transient = false;
    near = true;
    ASSERT_TRUE(test::runPast(SidebarPeek::checkInterval * 2));
    EXPECT_TRUE(peek.peek());
    near = false;
    // With neither reason left, a later check closes the sidebar, so this waits instead of testing
    // at once.
    ASSERT_TRUE(test::runUntil([&] { return !peek.peek(); }, 3));

    WindowSlots::topBar = [](BrowserStore&, SettingsStore&) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Box>(); };
    // The sidebar is still hidden here, so it is the top layout alone that removes the zone.
    world.settings.layout.set(LayoutMode::top);
    EXPECT_FALSE(view->peekZone());
    WindowSlots::topBar = nullptr;
}

}
}
