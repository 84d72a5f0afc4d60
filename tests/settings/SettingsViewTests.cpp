/*
 * Drives the settings window and checks that the selected pane, the highlighted row, the window
 * title, the header and the pane body agree. Each test opens the window on its own world of stores
 * and waits until the view is drawn before it reads or clicks anything. Panes are then changed
 * either by a real click through choose, which waits for the view to follow, or by calling select
 * directly, after which the new state is read at once.
 */
#include "SettingsTestSupport.h"

#include "settings/GeneralSettings.h"
#include "settings/PaneHero.h"
#include "settings/PaneTransition.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/scrolledwindow.h>

namespace vantrel {
namespace {

class SettingsViewTest : public ::testing::Test {
protected:
    SettingsViewTest() { test::ensureToolkit(); }
    // This body runs before the world member is destroyed, so the window is closed while the
    // stores its context refers to still exist. The short run of the main loop lets work queued by
    // the close finish first.
    ~SettingsViewTest() override
    {
        if (auto* window = SettingsWindow::current())
            window->close();
        test::runFor(0.1);
    }

    SettingsWindow& openWindow() { return SettingsWindow::open(world.context, nullptr); }

    // The ASSERT macros need a void function and return only from this helper, so after a failure
    // the calling test carries on with its next line.
    void choose(SettingsView& view, SettingsPane pane)
    {
        ASSERT_TRUE(test::input::click(view.rowOf(pane)));
        ASSERT_TRUE(test::runUntil([&] { return view.currentPane() == pane; }, 5)) << rawValue(pane);
        test::runFor(0.1);
    }

    test::SettingsWorld world;
};

TEST_F(SettingsViewTest, theWindowOpensOnTheGeneralPaneAtItsFixedSize)
{
    SettingsWindow& window = openWindow();
    SettingsView& view = window.view();
    ASSERT_TRUE(test::waitUntilDrawn(view));
    EXPECT_EQ(std::string(window.get_title()), "Général");
    EXPECT_FALSE(window.get_resizable());
    EXPECT_EQ(view.get_width(), SettingsView::width);
    EXPECT_EQ(view.get_height(), SettingsView::height);
    EXPECT_EQ(view.selection(), SettingsPane::general);
    EXPECT_EQ(view.paneList().get_selected_row(), &view.rowOf(SettingsPane::general));
    EXPECT_EQ(std::string(view.hero().titleLabel().get_text()), "Général");
    EXPECT_NE(dynamic_cast<GeneralSettings*>(view.paneBody()), nullptr);
    // Eleven panes, the list 190 points wide.
    int rows = 0;
    // Only children that really are rows are counted, since a list box may hold other widgets
    // among its children.
    for (auto* row = view.paneList().get_first_child(); row; row = row->get_next_sibling())
        rows += dynamic_cast<Gtk::ListBoxRow*>(row) ? 1 : 0;
    EXPECT_EQ(rows, 11);
    // The width is measured two parents above the list, so adding or removing a container around
    // it changes which widget is checked.
    EXPECT_EQ(view.paneList().get_parent()->get_parent()->get_width(), SettingsView::listWidth);
    EXPECT_TRUE(test::findLabel(view.rowOf(SettingsPane::legal), "Légal"));
}

TEST_F(SettingsViewTest, browsingEveryPaneWritesNoPreference)
{
    // The awake-tab limit stays at its default of 3, which no option offers.
    std::string before = world.preferencesFile();
    // The bytes were taken before the window opens, so a write made by opening it counts as a
    // failure too, not just one made by browsing.
    SettingsWindow& window = openWindow();
    SettingsView& view = window.view();
    ASSERT_TRUE(test::waitUntilDrawn(view));
    for (SettingsPane pane : allSettingsPanes) {
        SCOPED_TRACE(std::string(rawValue(pane)));
        choose(view, pane);
        EXPECT_EQ(std::string(window.get_title()), paneTitle(pane));
        EXPECT_EQ(std::string(view.hero().titleLabel().get_text()), paneTitle(pane));
        EXPECT_NE(view.paneBody(), nullptr);
    }
    // Building the general pane again after the others gives its controls another chance to write
    // a value back.
    choose(view, SettingsPane::general);
    EXPECT_EQ(world.preferencesFile(), before);
    EXPECT_EQ(world.settings.maxAwakeTabs.get(), 3);
    // The stored value is checked as well as the setting, so a change that reached only one of
    // them still shows.
    EXPECT_EQ(world.defaults.object("maxAwakeTabs")->dump(), "3");
}

TEST_F(SettingsViewTest, aPaneIsBuiltAfreshEachTimeItIsChosen)
{
    // A later part's pane, with some state of its own.
    SettingsPanes::tv = [](SettingsPanes::Context&) -> Gtk::Widget* { return Gtk::make_managed<Gtk::Entry>(); };
    SettingsWindow& window = openWindow();
    SettingsView& view = window.view();
    ASSERT_TRUE(test::waitUntilDrawn(view));
    choose(view, SettingsPane::tv);
    auto* entry = dynamic_cast<Gtk::Entry*>(view.paneBody());
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(test::input::click(*entry));
    ASSERT_TRUE(test::input::type(*entry, "brouillon"));
    EXPECT_EQ(entry->get_text(), "brouillon");
    // Kept to show later that the header outlives the pane changes. The entry pointer gets no such
    // use: its widget may be gone once another pane is chosen.
    PaneHero* hero = &view.hero();

    choose(view, SettingsPane::general);
    choose(view, SettingsPane::tv);
    auto* again = dynamic_cast<Gtk::Entry*>(view.paneBody());
    ASSERT_NE(again, nullptr);
    // Empty text proves the rebuild. Comparing addresses would not, because a new entry can be
    // allocated where the old one was.
    EXPECT_EQ(again->get_text(), "");
    // The header is the same one, updated in place.
    EXPECT_EQ(&view.hero(), hero);
    // The builder is not part of the fixture's world, so it would otherwise stay set after this
    // test ends.
    SettingsPanes::tv = nullptr;
}

TEST_F(SettingsViewTest, aNewPaneFadesInUnlessMotionIsReduced)
{
    SettingsWindow& window = openWindow();
    SettingsView& view = window.view();
    ASSERT_TRUE(test::waitUntilDrawn(view));
    // The transition is the direct parent of the pane body. It is fetched once and must stay the
    // same object across select for the checks below to hold.
    auto* transition = dynamic_cast<PaneTransition*>(view.paneBody()->get_parent());
    ASSERT_NE(transition, nullptr);
    Gtk::Widget* general = view.paneBody();
    view.select(SettingsPane::shield);
    // Read straight after select, before the test runs the main loop again, so the fade has barely
    // begun.
    EXPECT_LT(transition->progress(), 0.5);
    // The general pane fades out meanwhile, out of reach of the pointer.
    EXPECT_EQ(transition->leavingBody(), general);
    EXPECT_FALSE(general->get_can_target());
    // Both conditions matter: the fade is over only when progress reaches 1 and the old body has
    // been let go. The general pointer is not used after this.
    EXPECT_TRUE(test::runUntil([&] { return transition->progress() == 1 && !transition->leavingBody(); }, 5));

    world.settings.reduceMotion.set(true);
    view.select(SettingsPane::legal);
    // No wait here: with reduced motion the change must already be complete when select returns.
    EXPECT_EQ(transition->progress(), 1);
    EXPECT_EQ(transition->leavingBody(), nullptr);
}

TEST_F(SettingsViewTest, noSelectionShowsTheGeneralPaneWithNoRowHighlighted)
{
    SettingsWindow& window = openWindow();
    SettingsView& view = window.view();
    ASSERT_TRUE(test::waitUntilDrawn(view));
    // The window opens on the general pane, so another one is chosen first. Otherwise the checks
    // after clearing the selection would pass even if nothing had changed.
    view.select(SettingsPane::updates);
    EXPECT_EQ(std::string(window.get_title()), "Mises à jour");
    view.select(std::nullopt);
    EXPECT_EQ(view.paneList().get_selected_row(), nullptr);
    EXPECT_EQ(std::string(window.get_title()), "Général");
    EXPECT_EQ(view.hero().pane(), SettingsPane::general);
    EXPECT_NE(dynamic_cast<GeneralSettings*>(view.paneBody()), nullptr);
}

TEST_F(SettingsViewTest, aLongPaneScrollsInsideTheDetailColumn)
{
    SettingsWindow& window = openWindow();
    SettingsView& view = window.view();
    ASSERT_TRUE(test::waitUntilDrawn(view));
    auto adjustment = view.detail().get_vadjustment();
    // The upper bound is the content's full height and the page size is the visible part, so a
    // larger upper bound means there is something to scroll. The view's own height must not grow
    // to fit it.
    EXPECT_GT(adjustment->get_upper(), adjustment->get_page_size());
    EXPECT_EQ(view.get_height(), SettingsView::height);
}

}
}
