/*
 * Checks what happens to the tab tree, the panes and the logbook when tabs go away. Layouts are
 * written as text: brackets hold sub-tabs, * marks the tab selected in the primary pane, + the one
 * in the secondary pane and ~ a ghost tab. The first tests call removeTab(), which takes the tab
 * out at once and rehomes its sub-tabs. The later ones call closeTab(), which first applies the
 * logbook policy and may leave the tab open while a prompt waits.
 */
#include "BrowserTestSupport.h"

namespace vantrel {
namespace {

using test::BrowserStoreTest;
using test::RecordingLogbook;

// One removal: the layout and focused pane before it, the title of the tab to remove, and the
// layout and focused pane expected after it.
struct RemoveCase {
    const char* before;
    const char* tab;
    Pane focusedBefore;
    const char* after;
    Pane focusedAfter;
};

// The selection goes to the tab that now stands at the removed one's position, or to the previous
// one if it was last. In the second row X moves up to A's position and is selected, ahead of B and
// C, which join at the end. Removing the only tab leaves a new one, so the list does not become
// empty.
const RemoveCase removeCases[] = {
    // Sub-tabs take a top-level tab's place; the first of them is selected.
    { "A*[B C] D", "A", Pane::primary, "B* C D", Pane::primary },
    // A child's sub-tabs go to the end of its parent's list.
    { "P[A*[B C] X]", "A", Pane::primary, "P[X* B C]", Pane::primary },
    { "A B C*", "C", Pane::primary, "A B*", Pane::primary },
    // Closing the right tab ends the split with the focus on the left.
    { "A* B+", "B", Pane::secondary, "A*", Pane::primary },
    // The right tab moves to the left pane and the view is no longer split.
    { "A* B+ C", "A", Pane::primary, "B* C", Pane::primary },
    // A tab in neither pane leaves the panes alone.
    { "A* B C+", "B", Pane::secondary, "A* C+", Pane::secondary },
    { "A*", "A", Pane::primary, "Nouvel onglet*", Pane::primary },
};

TEST_F(BrowserStoreTest, removeTabPromotesSubTabsAndSelectsTheNeighbour)
{
    makeStore();
    for (const auto& test : removeCases) {
        SCOPED_TRACE(std::string(test.before) + " remove " + test.tab);
        build(test.before);
        store->focusedPane.set(test.focusedBefore);
        // Drops the save that laying out the tabs may have scheduled, so that the pending save
        // checked below comes from the removal.
        store->sessionSaver.cancel();
        // Held here because the tab can no longer be looked up by title once it is removed.
        auto removed = tab(test.tab);
        store->removeTab(removed);
        EXPECT_EQ(currentState(), test.after);
        EXPECT_EQ(store->focusedPane.get(), test.focusedAfter);
        EXPECT_TRUE(removed->children.get().empty());
        EXPECT_EQ(store->tabCloseAnimationID.get(), removed->id);
        EXPECT_TRUE(store->sessionSaver.hasPending());
    }
}

TEST_F(BrowserStoreTest, removingTheOnlyPrivateTabOpensAPrivateNewTab)
{
    makeStore();
    // Set before build(), so that the tabs are laid out in the private context.
    store->privateMode.set(true);
    build("P*");
    store->removeTab(tab("P"));
    ASSERT_EQ(store->privateTabs.get().size(), 1u);
    auto fresh = store->privateTabs.get()[0];
    EXPECT_TRUE(fresh->isPrivate);
    EXPECT_EQ(store->selectedID.get(), fresh->id);
}

TEST_F(BrowserStoreTest, removeTabReleasesOnlyTheRemovedWebView)
{
    makeStore();
    build("A*[B] C");
    tab("A")->ensureController();
    tab("B")->ensureController();
    // Forgets the commands sent while the controllers were created, leaving only those of the
    // removal.
    controllers.commands().clear();
    auto b = tab("B");
    store->removeTab(tab("A"));
    // B moves up to the top level with its controller kept, so its page is not torn down along
    // with its parent's.
    EXPECT_EQ(controllers.commands(), (std::vector<std::string> { "A: tearDown" }));
    EXPECT_TRUE(b->controller);
    EXPECT_FALSE(b->parent.lock());
}

TEST_F(BrowserStoreTest, removingATabOfAnotherContextUnlinksItThere)
{
    makeStore();
    build("A*");
    auto travail = store->workspaces.get()[1];
    auto other = makeTab("O");
    auto child = makeTab("K");
    // The link is made in both directions by hand, since these tabs do not come from build().
    child->parent = other;
    other->children.set({ child });
    travail->tabs.set({ makeTab("T"), other });
    store->privateTabs.set({ makeTab("P", true) });

    store->removeTab(other);
    // state() lists the other contexts as well as the current one. K takes O's place in Travail,
    // and the selection in Perso does not move.
    EXPECT_EQ(state(), "Perso[A*] Travail[T K] Privé[P]");
    store->removeTab(tab("P"));
    // No replacement opens for the last private tab here, because private mode is off and its list
    // is not the one being shown.
    EXPECT_EQ(state(), "Perso[A*] Travail[T K]");
    // Removing it again changes nothing.
    store->removeTab(other);
    EXPECT_EQ(state(), "Perso[A*] Travail[T K]");
}

// One closing: the policy and kind of tab, then whether an entry is recorded, whether the tab is
// put up for the prompt, and whether it leaves the list at once.
struct CloseCase {
    LogbookPolicy policy;
    const char* kind; // "web", "private", "ghost" or "notebook".
    bool recorded;
    bool prompted;
    bool removed;
};

// The policy only matters for ordinary web tabs. Private, ghost and notebook tabs leave no entry
// even under always, and close without a question under ask.
const CloseCase closeCases[] = {
    { LogbookPolicy::always, "web", true, false, true },
    { LogbookPolicy::ask, "web", false, true, false },
    { LogbookPolicy::never, "web", false, false, true },
    { LogbookPolicy::always, "private", false, false, true },
    { LogbookPolicy::always, "ghost", false, false, true },
    { LogbookPolicy::always, "notebook", false, false, true },
    { LogbookPolicy::ask, "ghost", false, false, true },
    { LogbookPolicy::ask, "notebook", false, false, true },
};

TEST_F(BrowserStoreTest, closeTabAppliesTheLogbookPolicy)
{
    makeStore();
    RecordingLogbook logbook;
    // The sink is handed over by address, so the logbook has to stay alive for the closings below.
    store->setLogbookSink(&logbook);
    for (const auto& test : closeCases) {
        SCOPED_TRACE(std::string(rawValue(test.policy)) + " " + test.kind);
        settings.logbookPolicy.set(test.policy);
        // An ask case leaves its tab waiting here, which the next case would otherwise see as its
        // own prompt.
        store->logbookPrompt.set(nullptr);
        logbook.entries.clear();
        std::string kind = test.kind;
        store->privateMode.set(kind == "private");
        build(kind == "ghost" ? "A* X~" : "A* X");
        auto closing = tab("X");
        if (kind == "notebook")
            closing->internalPage.set(InternalPage::notebook);
        store->closeTab(closing);
        EXPECT_EQ(logbook.entries.size(), test.recorded ? 1u : 0u);
        EXPECT_EQ(store->logbookPrompt.get(), test.prompted ? closing : nullptr);
        // A prompted tab stays in the list, which is why X is still there in the ask case.
        EXPECT_EQ(currentState(), test.removed ? "A*" : "A* X");
    }
}

TEST_F(BrowserStoreTest, askingAgainReplacesTheWaitingTab)
{
    makeStore();
    settings.logbookPolicy.set(LogbookPolicy::ask);
    build("A* B");
    store->closeTab(tab("A"));
    // Only one tab can wait for an answer. B replaces A in the prompt, and neither tab has been
    // closed.
    store->closeTab(tab("B"));
    EXPECT_EQ(store->logbookPrompt.get(), tab("B"));
    EXPECT_EQ(currentState(), "A* B");
}

TEST_F(BrowserStoreTest, theLogbookKeepsSubTabsButNoGhosts)
{
    makeStore();
    RecordingLogbook logbook;
    store->setLogbookSink(&logbook);
    // G is a ghost with an ordinary sub-tab H. The entry must lose that whole branch, so A keeps
    // only B, with C below it; H is not lifted into G's place.
    build("A*[B[C] G~[H]] D");
    store->closeTab(tab("A"));
    ASSERT_EQ(logbook.entries.size(), 1u);
    const auto& entry = logbook.entries[0];
    EXPECT_EQ(entry.title, "A");
    ASSERT_EQ(entry.children.size(), 1u);
    EXPECT_EQ(entry.children[0].title, "B");
    EXPECT_EQ(entry.children[0].children[0].title, "C");
    // The sub-tabs stay open.
    EXPECT_EQ(currentState(), "B*[C] G~[H] D");
}

TEST_F(BrowserStoreTest, withoutALogbookClosingStillCloses)
{
    makeStore();
    build("A* B");
    // No sink was set in this test, so there is nowhere to record to, and the tab must still go.
    store->closeTab(tab("A"));
    EXPECT_EQ(currentState(), "B*");
}

}
}
