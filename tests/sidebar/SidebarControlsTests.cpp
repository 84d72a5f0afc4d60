/*
 * Drives the sidebar's smaller controls against a real store held by the fixture: a click or a
 * direct call goes in, and the result is read back from the store, the settings or the widget
 * itself. Tab order is compared through tree(), which turns the current space into a short string.
 * Only the accessible-name test shows its widget in the window; the clicks elsewhere are emitted
 * as signals and need no layout. Hooks that are static, and widgets on the stack placed in the
 * window, have to be released before their test returns.
 */
#include "SidebarTestSupport.h"

#include "sidebar/FilToggle.h"
#include "sidebar/NewTabRow.h"
#include "sidebar/OrganizeButton.h"
#include "sidebar/SidebarDragState.h"
#include "sidebar/SidebarPartOne.h"
#include "sidebar/WindowDragArea.h"

namespace vantrel::test {

class SidebarControlsTest : public SidebarTest { };

TEST_F(SidebarControlsTest, newTabsAndFoldersGoFirstAndFollowPrivateMode)
{
    auto existing = addTab("Ancien", "https://ancien.example/");
    auto tab = NewTabRow::newEmptyTab(store, NewTabRow::Ghost::no);
    EXPECT_EQ(store.currentTabs().front(), tab);
    EXPECT_EQ(store.selectedID.get(), tab->id);
    EXPECT_TRUE(store.toasts.get().empty());

    // Two folders in a row show that the later one goes in front of the earlier one, and that
    // making a folder leaves the selection on the tab.
    auto folder1 = NewTabRow::newFolder(store);
    auto folder2 = NewTabRow::newFolder(store);
    ASSERT_TRUE(folder1 && folder2);
    EXPECT_EQ(store.currentTabs().front(), folder2);
    EXPECT_TRUE(folder2->isFolder.get());
    EXPECT_EQ(folder2->title.get(), "Nouveau dossier");
    EXPECT_EQ(store.selectedID.get(), tab->id);

    store.enterPrivateMode();
    // Ghost and private are separate flags: this tab gets the first from the argument and the
    // second from the store's mode. The folder below gets its private flag from the mode alone.
    auto ghost = NewTabRow::newEmptyTab(store, NewTabRow::Ghost::yes);
    EXPECT_TRUE(ghost->isGhost);
    EXPECT_TRUE(ghost->isPrivate);
    auto privateFolder = NewTabRow::newFolder(store);
    EXPECT_TRUE(privateFolder->isPrivate);
}

TEST_F(SidebarControlsTest, newTabRowHintsKeepTheirPlace)
{
    NewTabRow row(store);
    // The button is hidden by opacity, not by visibility: at opacity 0 it still takes part in
    // layout, so the row does not shift when the pointer comes in.
    EXPECT_DOUBLE_EQ(row.folderButton().get_opacity(), 0);
    EXPECT_TRUE(row.folderButton().get_visible());
    row.setHover(true);
    EXPECT_DOUBLE_EQ(row.folderButton().get_opacity(), 1);
    click(row.rowButton());
    ASSERT_TRUE(store.commandBar.get().has_value());
}

TEST_F(SidebarControlsTest, threadModeToggleSaysWhatItDid)
{
    FilToggle toggle(store, world.settings);
    click(toggle);
    EXPECT_TRUE(world.settings.threadMode.get());
    EXPECT_TRUE(toggle.has_css_class("vn-on"));
    ASSERT_FALSE(store.toasts.get().empty());
    EXPECT_EQ(store.toasts.get().back().title, "Mode Fil activé");
    EXPECT_TRUE(store.toasts.get().back().subtitle.has_value());

    // The second click adds its own message at the back of the list. Only switching on comes with
    // a subtitle.
    click(toggle);
    EXPECT_FALSE(world.settings.threadMode.get());
    EXPECT_EQ(store.toasts.get().back().title, "Mode Fil désactivé");
    EXPECT_FALSE(store.toasts.get().back().subtitle.has_value());
}

TEST_F(SidebarControlsTest, organizeButtonAsksTheAgentsToOrganize)
{
    OrganizeButton button(store);
    int asked = 0;
    OrganizeButton::organizeTabs = [&](BrowserStore&) { ++asked; };
    // Reporting work in progress does not swallow the click: the count below still reaches 1.
    OrganizeButton::isOrganizing = [] { return true; };
    click(button);
    EXPECT_EQ(asked, 1);
    // Both hooks are static and outlive the button, and the first one captures a local by
    // reference, so they are emptied before that local goes away.
    OrganizeButton::organizeTabs = nullptr;
    OrganizeButton::isOrganizing = nullptr;
}

TEST_F(SidebarControlsTest, aDragStartedBeforeThePreviousClearKeepsItsState)
{
    SidebarDragState drags;
    auto first = Uuid::random();
    auto second = Uuid::random();
    drags.setDraggingTab(first);
    drags.dragEnded();
    // The next drag begins within the clearing delay.
    drags.setDraggingFavorite(second);
    // Waits past the delay counted from the first dragEnded(). A clear that ignored the newer drag
    // would have run by now and emptied draggingFavorite.
    runFor(SidebarDragState::clearDelay + 0.15);
    EXPECT_EQ(drags.draggingFavorite.get(), second);

    // With no drag following it, the clear does go through and empties both fields.
    drags.dragEnded();
    EXPECT_TRUE(runUntil([&] { return !drags.draggingFavorite.get() && !drags.draggingTab.get(); }, 2));
}

TEST_F(SidebarControlsTest, windowDragAreaZoomsOnExactlyTwoClicks)
{
    const std::pair<int, WindowDragArea::Action> cases[] = {
        { 1, WindowDragArea::Action::drag },
        { 2, WindowDragArea::Action::zoom },
        { 3, WindowDragArea::Action::drag },
    };
    // Three clicks go back to dragging, so the rule is "equal to two", not "two or more". The
    // count is printed to tell which case failed.
    for (auto [count, action] : cases)
        EXPECT_EQ(WindowDragArea::actionFor(count), action) << count;
}

TEST_F(SidebarControlsTest, aTabDroppedOnTheToolsRowBecomesTheLastTopLevelTab)
{
    auto a = addTab("A", "https://a.example/");
    auto b = addTab("B", "https://b.example/", a);
    addTab("C", "https://c.example/");
    SidebarPartOne sidebar(store, world.settings);
    EXPECT_FALSE(sidebar.acceptToolsRowDrop("rien"));
    // B starts as a child of A and the drop takes it out, placing it after C. No star shows in the
    // result because addTab() does not select what it adds.
    EXPECT_TRUE(sidebar.acceptToolsRowDrop(b->id.text()));
    EXPECT_EQ(tree(), "A C B");
}

TEST_F(SidebarControlsTest, everyControlHasAnAccessibleName)
{
    addTab("A", "https://a.example/");
    store.favorites.set({ Favorite { Uuid::random(), "Site", *Url::parse("https://site.example/") } });
    world.settings.threadMode.set(true);
    SidebarPartOne sidebar(store, world.settings);
    show(sidebar);
    std::vector<std::string> unnamed;
    // A named std::function lets the lambda call itself. A hidden button is not reported, but its
    // children are still visited.
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
        if (dynamic_cast<Gtk::Button*>(&widget) && widget.get_visible()) {
            // Asks whether the label property has been set at all; the wording is not looked at.
            bool named = gtk_test_accessible_has_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL);
            if (!named)
                unnamed.push_back(G_OBJECT_TYPE_NAME(widget.gobj()));
        }
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
            visit(*child);
    };
    visit(sidebar);
    EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " unnamed, first " << (unnamed.empty() ? "" : unnamed.front());
    // The sidebar lives on this test's stack while the window lasts until the fixture is torn
    // down, so it is taken out of the window first.
    window->unset_child();
}

}
