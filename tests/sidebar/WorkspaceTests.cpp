/*
 * Exercises the widgets that show and switch spaces, each built directly on the fixture's store. A
 * change goes in through the store, a click or a menu action, and the result is read back from the
 * store and from the widget. The switcher is flushed after a change before its highlight is read,
 * while the header is expected to follow without a flush.
 */
#include "SidebarTestSupport.h"

#include "sidebar/SpaceIcon.h"
#include "sidebar/WorkspaceHeader.h"
#include "sidebar/WorkspaceStrip.h"
#include "sidebar/WorkspaceSwitcher.h"

#include <algorithm>

namespace vantrel::test {

class WorkspaceTest : public SidebarTest {
protected:
    // One space to start from ("Perso").
    WorkspaceTest()
    {
        // Spaces are taken from the back, so the one at the front survives and first() finds it.
        while (store.workspaces.get().size() > 1)
            store.deleteWorkspace(store.workspaces.get().back());
    }

    std::shared_ptr<Workspace> first() { return store.workspaces.get().front(); }
};

TEST_F(WorkspaceTest, switcherHighlightsTheCurrentSpaceAndSwitchesOnClick)
{
    WorkspaceSwitcher switcher(store);
    ASSERT_EQ(switcher.items().size(), 1u);
    EXPECT_EQ(switcher.highlighted(), 0u);

    // Creating a space also makes it the current one, so the highlight moves to index 1.
    store.createWorkspace("Travail", "💼");
    switcher.flush();
    ASSERT_EQ(switcher.items().size(), 2u);
    EXPECT_EQ(switcher.highlighted(), 1u);
    EXPECT_EQ(switcher.items()[1]->get_tooltip_text(), "Travail");

    click(*switcher.items()[0]);
    switcher.flush();
    EXPECT_EQ(store.currentWorkspaceID.get(), first()->id);
    EXPECT_EQ(switcher.highlighted(), 0u);

    // With two spaces the cycle wraps at both ends: 0 to 1, 1 to 0, then -1 from 0 back to 1.
    store.cycleWorkspace(1);
    switcher.flush();
    EXPECT_EQ(switcher.highlighted(), 1u);
    store.cycleWorkspace(1);
    switcher.flush();
    EXPECT_EQ(switcher.highlighted(), 0u);
    store.cycleWorkspace(-1);
    switcher.flush();
    EXPECT_EQ(switcher.highlighted(), 1u);
}

TEST_F(WorkspaceTest, inPrivateModeNoSpaceIsHighlightedAndAClickLeavesIt)
{
    WorkspaceStrip strip(store);
    store.enterPrivateMode();
    strip.switcher().flush();
    // No highlight is an empty optional, which differs from index 0.
    EXPECT_FALSE(strip.switcher().highlighted().has_value());
    click(*strip.switcher().items()[0]);
    strip.switcher().flush();
    EXPECT_FALSE(store.privateMode.get());
    EXPECT_EQ(strip.switcher().highlighted(), 0u);
}

TEST_F(WorkspaceTest, newSpaceButtonOpensTheEditor)
{
    WorkspaceSwitcher switcher(store);
    EXPECT_EQ(switcher.newSpaceButton().get_tooltip_text(), "Nouvel espace");
    click(switcher.newSpaceButton());
    EXPECT_TRUE(store.showSpaceEditor.get());
    // A null target goes with a new space; the header's edit item sets the target to the space
    // shown.
    EXPECT_EQ(store.spaceEditorTarget.get(), nullptr);
}

TEST_F(WorkspaceTest, renamingEdgeCases)
{
    WorkspaceHeader header(store, world.settings);
    std::string original = first()->name.get();
    struct Case {
        std::string draft, expected;
    };
    // The cases share one space and run in order. The empty draft has to come first, because it
    // must leave the original name and the next case replaces it with two spaces, which are kept
    // untrimmed.
    const Case cases[] = {
        { "", original },
        { "  ", "  " },
        { "Maison", "Maison" },
    };
    for (const auto& item : cases) {
        header.startRenaming();
        ASSERT_TRUE(header.renaming());
        header.setDraft(item.draft);
        header.commitRenaming();
        EXPECT_FALSE(header.renaming());
        EXPECT_EQ(first()->name.get(), item.expected) << "«" << item.draft << "»";
    }
    EXPECT_EQ(header.nameLabel().get_text(), "Maison");
}

TEST_F(WorkspaceTest, switchingSpacesEndsRenamingAndReturnNeverRenamesAnother)
{
    WorkspaceHeader header(store, world.settings);
    auto home = first();
    std::string homeName = home->name.get();
    auto other = store.createWorkspace("Autre");
    // createWorkspace() moved to the new space; renaming has to start on the old one.
    store.switchToWorkspace(home->id);

    header.startRenaming();
    header.setDraft("Piège");
    store.switchToWorkspace(other->id);
    EXPECT_FALSE(header.renaming());
    // Stands for a late Return key: with no renaming under way it must change neither space.
    header.commitRenaming();
    EXPECT_EQ(other->name.get(), "Autre");
    EXPECT_EQ(home->name.get(), homeName);

    header.startRenaming();
    store.enterPrivateMode();
    EXPECT_FALSE(header.renaming());
    EXPECT_TRUE(header.showsPrivateVariant());
}

TEST_F(WorkspaceTest, menuOffersDeletionOnlyWithTwoSpaces)
{
    WorkspaceHeader header(store, world.settings);
    auto labels = header.menuLabels();
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Supprimer cet espace"), 0);
    store.createWorkspace("Deux");
    labels = header.menuLabels();
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Supprimer cet espace"), 1);

    header.activateMenuAction("delete");
    EXPECT_EQ(store.workspaces.get().size(), 1u);
}

TEST_F(WorkspaceTest, glassColourItemsSetTheTint)
{
    WorkspaceHeader header(store, world.settings);
    header.activateMenuAction("tint-minuit");
    EXPECT_EQ(first()->tint.get(), std::optional<std::string>("minuit"));
    // "none" clears the optional instead of being stored as a tint name.
    header.activateMenuAction("tint-none");
    EXPECT_FALSE(first()->tint.get().has_value());
    header.activateMenuAction("edit");
    EXPECT_TRUE(store.showSpaceEditor.get());
    EXPECT_EQ(store.spaceEditorTarget.get(), first());
}

TEST_F(WorkspaceTest, privateVariantEndsThePrivateSession)
{
    WorkspaceHeader header(store, world.settings);
    EXPECT_FALSE(header.showsPrivateVariant());
    store.enterPrivateMode();
    EXPECT_TRUE(header.showsPrivateVariant());
    store.wipePrivateSession();
    EXPECT_FALSE(store.privateMode.get());
    EXPECT_FALSE(header.showsPrivateVariant());
}

TEST_F(WorkspaceTest, spaceIconKinds)
{
    using Kind = SpaceIcon::Kind;
    EXPECT_EQ(SpaceIcon::kindFor("ill-maison", true), Kind::illustration);
    EXPECT_EQ(SpaceIcon::kindFor("ill-maison", false), Kind::standIn);
    EXPECT_EQ(SpaceIcon::standInSymbol("ill-maison"), "house.fill");
    EXPECT_EQ(SpaceIcon::kindFor("💼", false), Kind::emoji);
    EXPECT_EQ(SpaceIcon::kindFor("🦄", true), Kind::emoji);
    EXPECT_EQ(SpaceIcon::kindFor("star.fill", true), Kind::symbol);
}

}
