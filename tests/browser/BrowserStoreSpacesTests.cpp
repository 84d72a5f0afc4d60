/*
 * Covers the life of spaces: cycling and switching between them, creating, editing and deleting
 * them, and closing the tabs of the current one. Each space remembers its last selected tab, and
 * switching has to check that this tab is still there before showing it. The tests compare the
 * whole tree of spaces, the direction of the change and whether a save was scheduled.
 */
#include "BrowserTestSupport.h"

#include "browser/SpaceIcon.h"

namespace vantrel {
namespace {

using test::BrowserStoreTest;
using test::RecordingLogbook;

class BrowserStoreSpaces : public BrowserStoreTest {
protected:
    void SetUp() override { makeStore(); }

    // Replaces the spaces by named ones, each holding one tab of its name.
    void makeSpaces(std::initializer_list<const char*> names)
    {
        std::vector<std::shared_ptr<Workspace>> spaces;
        for (const char* name : names) {
            auto space = Workspace::create(Uuid::random(), name, "ill-maison");
            space->tabs.set({ makeTab(std::string("t") + name) });
            spaces.push_back(space);
        }
        store->workspaces.set(spaces);
        store->currentWorkspaceID.set(spaces.front()->id);
        store->selectedID.set(spaces.front()->tabs.get().front()->id);
    }
    std::shared_ptr<Workspace> space(size_t index) const { return store->workspaces.get()[index]; }
    std::string currentName() const { return store->currentWorkspace()->name.get(); }
};

// The direction follows where the target lies, not the sign of the offset: from C, +1 wraps to A
// and moves towards leading. Offsets wrap more than once: from A, +4 is one step on, to B, while
// -4 leaves a remainder of -1, which has to be brought back to index 2, C.
TEST_F(BrowserStoreSpaces, cyclingWrapsAndTellsItsDirection)
{
    struct Case {
        const char* from;
        int offset;
        const char* to;
        Edge direction;
    } cases[] = {
        { "B", +1, "C", Edge::trailing },
        { "C", +1, "A", Edge::leading },
        { "A", -1, "C", Edge::trailing },
        { "B", -1, "A", Edge::leading },
        { "A", +4, "B", Edge::trailing },
        { "A", -4, "C", Edge::trailing },
    };
    makeSpaces({ "A", "B", "C" });
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.from) + " " + std::to_string(test.offset));
        // The starting space is set directly, without a switch, so the direction checked below
        // comes from cycleWorkspace alone.
        for (const auto& candidate : store->workspaces.get()) {
            if (candidate->name.get() == test.from)
                store->currentWorkspaceID.set(candidate->id);
        }
        store->cycleWorkspace(test.offset);
        EXPECT_EQ(currentName(), test.to);
        EXPECT_EQ(store->workspaceDirection.get(), test.direction);
    }
}

TEST_F(BrowserStoreSpaces, switchingToTheShownSpaceChangesNothing)
{
    makeSpaces({ "A", "B" });
    store->sessionSaver.cancel();
    int records = 0;
    auto connection = store->changes().connect([&](const BrowserStoreChange&) { ++records; });
    store->switchToWorkspace(space(0)->id);
    store->switchToWorkspace(Uuid::random());
    // With a current id that matches no space there is no position to count from, so cycling does
    // nothing instead of jumping to some default space.
    store->currentWorkspaceID.set(Uuid::random());
    store->cycleWorkspace(1);
    EXPECT_EQ(records, 0);
    EXPECT_FALSE(store->sessionSaver.hasPending());
    // The handler refers to the local counter, so it is disconnected before that goes out of
    // scope.
    connection.disconnect();
}

TEST_F(BrowserStoreSpaces, eachSpaceComesBackToItsSelectedTab)
{
    build("T1 T2*");
    auto perso = space(0);
    auto travail = space(1);
    store->switchToWorkspace(travail->id);
    // An empty space gets a new-tab page, selected.
    EXPECT_EQ(state(), "Perso[T1 T2] Travail[Nouvel onglet*]");
    store->switchToWorkspace(perso->id);
    EXPECT_EQ(state(), "Perso[T1 T2*] Travail[Nouvel onglet]");
    // Coming back also makes sure that the tab shown has a web view.
    EXPECT_TRUE(tab("T2")->controller);

    store->switchToWorkspace(travail->id);
    // T2 disappears while its space is hidden, so the remembered id leads nowhere and the first
    // tab, T1, is selected instead.
    store->removeTab(tab("T2"));
    store->switchToWorkspace(perso->id);
    EXPECT_EQ(state(), "Perso[T1*] Travail[Nouvel onglet]");

    store->switchToWorkspace(travail->id);
    // With no tab left to fall back on, the space is treated like an empty one and gets a new-tab
    // page.
    perso->tabs.set({});
    store->switchToWorkspace(perso->id);
    EXPECT_EQ(state(), "Perso[Nouvel onglet*] Travail[Nouvel onglet]");
}

// B still exists in the store, so finding it by its id isn't enough: it has to be in the space
// being shown. Otherwise Perso would display a tab that belongs to Travail.
TEST_F(BrowserStoreSpaces, aRememberedTabNowInAnotherSpaceIsNotShownHere)
{
    build("A B*");
    auto perso = space(0);
    auto travail = space(1);
    store->switchToWorkspace(travail->id);
    auto b = tab("B");
    store->detachTab(b);
    travail->tabs.modify([&](auto& tabs) { tabs.push_back(b); });
    store->switchToWorkspace(perso->id);
    EXPECT_EQ(state(), "Perso[A*] Travail[Nouvel onglet B]");
}

// The secondary pane had the focus, yet A is the tab remembered. The focus must go back to the
// primary pane, since the other one is closed.
TEST_F(BrowserStoreSpaces, switchingClosesTheSplitAndRemembersTheLeftTab)
{
    build("A* B+");
    store->focusedPane.set(Pane::secondary);
    store->switchToWorkspace(space(1)->id);
    EXPECT_FALSE(store->secondaryID.get());
    EXPECT_EQ(store->focusedPane.get(), Pane::primary);
    EXPECT_EQ(space(0)->lastSelected, tab("A")->id);
}

TEST_F(BrowserStoreSpaces, switchingFromPrivateModeRemembersTheNormalTab)
{
    build("N*");
    auto perso = space(0);
    store->enterPrivateMode();
    // The shown space too: switching to it only leaves private mode.
    store->switchToWorkspace(perso->id);
    EXPECT_FALSE(store->privateMode.get());
    EXPECT_EQ(store->selectedID.get(), tab("N")->id);

    // The selected tab is a private one at this point, so the space must remember the normal
    // selection kept aside on entry, not the current one.
    store->enterPrivateMode();
    store->switchToWorkspace(space(1)->id);
    EXPECT_FALSE(store->privateMode.get());
    EXPECT_EQ(perso->lastSelected, tab("N")->id);
    EXPECT_EQ(currentName(), "Travail");
}

// Symbols outside the stock, such as "ill-maison", don't use up a place in it. When the whole
// stock is taken, the choice starts again at "sparkle", so two spaces may share an icon.
TEST_F(BrowserStoreSpaces, aNewSpaceTakesTheFirstUnusedStockSymbol)
{
    std::vector<std::string> allStock(stockSpaceSymbols.begin(), stockSpaceSymbols.end());
    struct Case {
        std::vector<std::string> used;
        std::optional<std::string> given;
        std::string icon;
    } cases[] = {
        { { "sparkle", "house.fill" }, std::nullopt, "briefcase.fill" },
        { { "ill-maison", "ill-travail" }, std::nullopt, "sparkle" },
        { allStock, std::nullopt, "sparkle" },
        // A given icon is used as it is, even when taken.
        { { "house.fill" }, "house.fill", "house.fill" },
    };
    for (const auto& test : cases) {
        std::vector<std::shared_ptr<Workspace>> spaces;
        for (const auto& icon : test.used)
            spaces.push_back(Workspace::create(Uuid::random(), "S", icon));
        store->workspaces.set(spaces);
        store->currentWorkspaceID.set(spaces.front()->id);
        auto created = store->createWorkspace("Nouvel espace", test.given);
        EXPECT_EQ(created->icon.get(), test.icon);
    }
}

TEST_F(BrowserStoreSpaces, aNewSpaceIsAppendedShownAndHoldsANewTabPage)
{
    build("A*");
    // Drops any save left over from the setup, so the pending one checked at the end belongs to
    // createWorkspace.
    store->sessionSaver.cancel();
    auto created = store->createWorkspace("Lecture");
    EXPECT_EQ(state(), "Perso[A] Travail[] Lecture[Nouvel onglet*]");
    EXPECT_EQ(store->currentWorkspace(), created);
    EXPECT_EQ(store->workspaceDirection.get(), Edge::trailing);
    EXPECT_FALSE(created->tint.get());
    EXPECT_TRUE(store->sessionSaver.hasPending());
}

// A is chosen although C also remains, because the first of the other spaces wins. C's tab stays
// without a web view, which is why the log has just two entries.
TEST_F(BrowserStoreSpaces, deletingTheCurrentSpaceShowsTheFirstOtherOne)
{
    makeSpaces({ "A", "B", "C" });
    auto b = space(1);
    store->switchToWorkspace(b->id);
    // Holding on to the tab keeps its id readable after the space that owned it is gone.
    auto doomed = b->tabs.get().front();
    doomed->ensureController();
    controllers.commands().clear();
    store->deleteWorkspace(b);
    EXPECT_EQ(state(), "A[tA*] C[tC]");
    EXPECT_EQ(currentName(), "A");
    // The released space's web views go; the shown space's tab gets one.
    EXPECT_EQ(controllers.commands(), (std::vector<std::string> { "tB: tearDown", "tA: load https://tA.test/" }));
    EXPECT_FALSE(store->tabWithID(doomed->id));
}

// The refusal is complete: the tab stays selected and no save is scheduled, so the store is never
// left without a space to show.
TEST_F(BrowserStoreSpaces, theLastSpaceIsNeverDeleted)
{
    makeSpaces({ "A" });
    store->sessionSaver.cancel();
    store->deleteWorkspace(space(0));
    EXPECT_EQ(state(), "A[tA*]");
    EXPECT_FALSE(store->sessionSaver.hasPending());
}

TEST_F(BrowserStoreSpaces, theSpaceEditorOpensOnANewOrAnExistingSpace)
{
    store->editSpace(space(1));
    EXPECT_TRUE(store->showSpaceEditor.get());
    EXPECT_EQ(store->spaceEditorTarget.get(), space(1));
    store->showSpaceEditor.set(false);
    store->startNewSpace();
    EXPECT_TRUE(store->showSpaceEditor.get());
    // No target means the editor is making a new space, so the one left from the previous edit has
    // to be cleared.
    EXPECT_FALSE(store->spaceEditorTarget.get());
}

// Tabs are recorded from last to first, so W comes before A, and W takes X and Y along as children
// rather than as entries of their own. N shows an internal page and G is a ghost, so neither is
// recorded. The `ask` policy records here just as `always` does, and private mode records nothing.
TEST_F(BrowserStoreSpaces, closeAllTabsRecordsWebPagesUnderThePolicy)
{
    struct Case {
        LogbookPolicy policy;
        bool privateMode;
        std::vector<std::string> recorded;
    } cases[] = {
        // Ghost tabs leave no trace here either, and "never" means never.
        { LogbookPolicy::always, false, { "W", "A" } },
        { LogbookPolicy::ask, false, { "W", "A" } },
        { LogbookPolicy::never, false, {} },
        { LogbookPolicy::always, true, {} },
    };
    RecordingLogbook logbook;
    store->setLogbookSink(&logbook);
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(rawValue(test.policy)) + (test.privateMode ? " private" : ""));
        logbook.entries.clear();
        settings.logbookPolicy.set(test.policy);
        store->privateMode.set(test.privateMode);
        build("A* N W[X Y] G~");
        tab("N")->internalPage.set(InternalPage::notebook);
        tab("A")->ensureController();
        // A save is expected in each case, private mode included, so one left over from the setup
        // must not be mistaken for it.
        store->sessionSaver.cancel();
        store->closeAllTabs();

        std::vector<std::string> recorded;
        for (const auto& entry : logbook.entries)
            recorded.push_back(entry.title);
        EXPECT_EQ(recorded, test.recorded);
        if (!recorded.empty()) {
            ASSERT_EQ(logbook.entries[0].children.size(), 2u);
            EXPECT_EQ(logbook.entries[0].children[1].title, "Y");
        }
        EXPECT_EQ(currentState(), "Nouvel onglet*");
        // The page that replaces the closed tabs follows the current mode, so closing private tabs
        // doesn't lead out of private mode.
        EXPECT_EQ(store->currentTabs().front()->isPrivate, test.privateMode);
        EXPECT_TRUE(store->sessionSaver.hasPending());
        store->privateTabs.set({});
    }
}

}
}
