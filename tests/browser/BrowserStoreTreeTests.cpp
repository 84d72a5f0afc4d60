/*
 * Drives the store's tab tree and its two panes through selecting, splitting, dropping, moving and
 * inserting, and also checks the command bar and which tabs keep a web view. Most tests lay out a
 * tree with build(), make a call and compare currentState(). Both use one notation: * marks the
 * left pane's tab, + the right pane's, and brackets hold sub-tabs. The test clock sets lastActive,
 * which decides the tab that joins a split and the tabs put to sleep, so tests set it by hand.
 */
#include "BrowserTestSupport.h"

namespace vantrel {
namespace {

using test::BrowserStoreTest;

// One call to select: the tree before, the tab, the pane asked for, the pane in focus, and the
// tree after.
struct SelectCase {
    const char* before;
    const char* tab;
    // Without a value the tab goes to the pane in focus, if that pane is open.
    std::optional<Pane> pane;
    Pane focused;
    const char* after;
};

// A tab is never shown in both panes: a choice that would do so swaps them, closes the split or
// changes nothing. The right pane is filled only when it is already open, so "A* B C" with B for
// the right gives "A B* C".
const SelectCase selectCases[] = {
    // The right tab chosen for the left pane swaps the panes.
    { "A* B+ C", "B", Pane::primary, Pane::primary, "A+ B* C" },
    // The left tab never goes to the right pane as well.
    { "A* B+ C", "A", Pane::secondary, Pane::primary, "A* B+ C" },
    // Without a split the right pane is not opened.
    { "A* B C", "B", Pane::secondary, Pane::primary, "A B* C" },
    { "A* B+ C", "C", Pane::secondary, Pane::primary, "A* B C+" },
    { "A* B+ C", "C", std::nullopt, Pane::secondary, "A* B C+" },
    { "A* B C", "C", std::nullopt, Pane::secondary, "A B C*" },
    // With no left tab, the right tab moves left and the split closes.
    { "A B+ C", "B", Pane::primary, Pane::primary, "A B* C" },
    { "A* B C", "A", std::nullopt, Pane::primary, "A* B C" },
};

TEST_F(BrowserStoreTest, selectFollowsThePaneRules)
{
    makeStore();
    // Clears the save left by the start, so that the last check speaks for select alone.
    store->sessionSaver.cancel();
    for (const auto& test : selectCases) {
        SCOPED_TRACE(std::string(test.before) + " select " + test.tab);
        build(test.before);
        store->focusedPane.set(test.focused);
        // Moving the clock on gives each pass a time that no tab can have from an earlier one.
        clockTime += std::chrono::minutes(1);
        auto chosen = tab(test.tab);
        store->select(chosen, test.pane);
        EXPECT_EQ(currentState(), test.after);
        EXPECT_EQ(chosen->lastActive, clockTime);
        // Selecting into a pane does not move the focus there.
        EXPECT_EQ(store->focusedPane.get(), test.focused);
    }
    // Selecting is not a change of the session.
    EXPECT_FALSE(store->sessionSaver.hasPending());
}

// An internal page needs no web view, so selecting the notebook makes no controller, while B gets
// one and loads its address.
TEST_F(BrowserStoreTest, selectWakesWebPagesOnly)
{
    makeStore();
    build("A* B");
    auto notebook = BrowserTab::create({ .internalPage = InternalPage::notebook });
    store->insertTab(nullptr, notebook);
    store->select(notebook);
    EXPECT_FALSE(notebook->controller);
    store->select(tab("B"));
    EXPECT_TRUE(tab("B")->controller);
    EXPECT_EQ(controllers.commands(), (std::vector<std::string> { "B: load https://B.test/" }));
}

TEST_F(BrowserStoreTest, activeTabIgnoresAClosedRightTab)
{
    makeStore();
    build("A* B+");
    store->focusedPane.set(Pane::secondary);
    EXPECT_EQ(store->activeTab(), tab("B"));
    // An id that no tab has stands for a right tab that has been closed. The focus still says
    // right, but the left tab is the answer.
    store->secondaryID.set(Uuid::random());
    EXPECT_EQ(store->activeTab(), tab("A"));
    store->selectedID.set(std::nullopt);
    EXPECT_EQ(store->activeTab(), nullptr);
}

// The split takes the most recently active tab other than the selected one. With equal times tree
// order decides, and a sub-tab comes right after its parent, so B wins over C and D.
TEST_F(BrowserStoreTest, toggleSplitPicksTheMostRecentTabEarliestInTreeOrder)
{
    makeStore();
    build("A*[B] C D");
    for (const auto& tab : store->allTabs())
        tab->lastActive = clockTime;
    store->toggleSplit();
    EXPECT_EQ(currentState(), "A*[B+] C D");
    EXPECT_EQ(store->focusedPane.get(), Pane::secondary);
    EXPECT_TRUE(tab("B")->controller);
    EXPECT_EQ(tab("B")->lastActive, clockTime);

    store->toggleSplit();
    EXPECT_EQ(currentState(), "A*[B] C D");
    EXPECT_EQ(store->focusedPane.get(), Pane::primary);

    // One second more than the others is enough for D to win over tree order.
    tab("D")->lastActive = clockTime + std::chrono::seconds(1);
    store->toggleSplit();
    EXPECT_EQ(currentState(), "A*[B] C D+");
}

// There is no second tab to show, so a new one is made, at the top of the list.
TEST_F(BrowserStoreTest, toggleSplitWithOneTabOpensANewTabOnTheRight)
{
    makeStore();
    build("A*");
    store->toggleSplit();
    EXPECT_EQ(currentState(), "Nouvel onglet+ A*");
    EXPECT_EQ(store->focusedPane.get(), Pane::secondary);
}

struct DropCase {
    const char* before;
    const char* tab;
    BrowserStore::DropSide side;
    const char* after;
    Pane focused;
};

// The dropped tab takes the side asked for and the other pane needs a partner. In "A* B C", C
// dropped left pushes A to the right, while A dropped left brings in B, the first of equals. With
// no partner, as for a lone tab or when nothing is selected, no split opens.
const DropCase dropCases[] = {
    { "A*", "A", BrowserStore::DropSide::right, "A*", Pane::primary },
    { "A* B+", "A", BrowserStore::DropSide::right, "A+ B*", Pane::secondary },
    { "A* B C", "A", BrowserStore::DropSide::left, "A* B+ C", Pane::primary },
    { "A* B C", "C", BrowserStore::DropSide::right, "A* B C+", Pane::secondary },
    { "A* B C", "C", BrowserStore::DropSide::left, "A+ B C*", Pane::primary },
    { "A B C", "B", BrowserStore::DropSide::left, "A B* C", Pane::primary },
};

TEST_F(BrowserStoreTest, dropTabIntoSplitPlacesBothPanes)
{
    makeStore();
    for (const auto& test : dropCases) {
        SCOPED_TRACE(std::string(test.before) + " drop " + test.tab);
        build(test.before);
        store->focusedPane.set(Pane::primary);
        // Equal times leave the choice of partner to tree order, which makes the expected text
        // certain.
        for (const auto& tab : store->allTabs())
            tab->lastActive = clockTime;
        store->dropTabIntoSplit(tab(test.tab)->id, test.side);
        EXPECT_EQ(currentState(), test.after);
        EXPECT_EQ(store->focusedPane.get(), test.focused);
    }
}

struct MoveCase {
    const char* before;
    const char* tab;
    const char* target; // A title, "?" for an id no tab has, or none.
    const char* after;
};

// A move under the tab itself or one of its descendants is refused, as it would cut that branch
// off in a loop. Otherwise the tab becomes the target's last child, even if it was a child
// already: "A*[B C]" with B moved to A gives "A*[C B]". No target, or an unknown one, means the
// end of the top level.
const MoveCase moveCases[] = {
    { "A*[B[C]] D", "A", "C", "A*[B[C]] D" },
    { "A*[B[C]] D", "A", "A", "A*[B[C]] D" },
    { "A*[B[C]] D", "C", "A", "A*[B C] D" },
    { "A*[B C] D", "B", "A", "A*[C B] D" },
    { "A*[B C] D", "B", nullptr, "A*[C] D B" },
    { "A*[B C] D", "B", "?", "A*[C] D B" },
    { "A* D", "A", "D", "D[A*]" },
    { "D[A*]", "A", "D", "D[A*]" },
};

TEST_F(BrowserStoreTest, moveTabRefusesToPutATabUnderItself)
{
    makeStore();
    for (const auto& test : moveCases) {
        SCOPED_TRACE(std::string(test.before) + " move " + test.tab);
        build(test.before);
        std::optional<Uuid> target;
        if (test.target)
            target = std::string(test.target) == "?" ? Uuid::random() : tab(test.target)->id;
        store->moveTab(tab(test.tab)->id, target);
        EXPECT_EQ(currentState(), test.after);
    }
    // An unknown tab changes nothing; the tree is still the one the last row left.
    store->moveTab(Uuid::random(), std::nullopt);
    EXPECT_EQ(currentState(), "D[A*]");
    // The target opens even though A is already its child, so the moved tab does not stay hidden.
    tab("D")->isExpanded.set(false);
    store->moveTab(tab("A")->id, tab("D")->id);
    EXPECT_TRUE(tab("D")->isExpanded.get());
}

TEST_F(BrowserStoreTest, movingATabOfAnotherSpaceTakesItOutOfThatSpace)
{
    makeStore();
    build("A*");
    auto travail = store->workspaces.get()[1];
    auto other = makeTab("O");
    auto child = makeTab("K");
    // A branch built by hand needs both links, the child's parent and the parent's list.
    child->parent = other;
    other->children.set({ child });
    travail->tabs.set({ other });

    // Without a target the tab goes to the current space, and its sub-tab travels with it.
    store->moveTab(other->id, std::nullopt);
    EXPECT_EQ(state(), "Perso[A* O[K]] Travail[]");

    travail->tabs.set({ makeTab("T") });
    // With a target, the space that holds the target decides, not the current one.
    store->moveTab(tab("K")->id, tab("T")->id);
    EXPECT_EQ(state(), "Perso[A* O] Travail[T[K]]");
    EXPECT_EQ(tab("K")->parent.lock(), tab("T"));
}

// Private tabs and space tabs do not mix, whichever context is current and whether or not a target
// is named; such moves leave both sides as they were.
TEST_F(BrowserStoreTest, privateTabsNeverMoveIntoASpace)
{
    makeStore();
    build("A*");
    auto hidden = makeTab("P", true);
    store->privateTabs.set({ hidden });
    store->moveTab(hidden->id, std::nullopt);
    store->moveTab(hidden->id, tab("A")->id);
    EXPECT_EQ(state(), "Perso[A*] Travail[] Privé[P]");

    // Nor does a space's tab go into the private list.
    store->privateMode.set(true);
    store->moveTab(tab("A")->id, std::nullopt);
    store->moveTab(tab("A")->id, hidden->id);
    EXPECT_EQ(state(), "Perso[A*] Travail[] Privé[P]");

    // Within the private context tabs move freely.
    auto second = makeTab("Q", true);
    store->appendTopLevelTab(second);
    store->moveTab(second->id, hidden->id);
    EXPECT_EQ(state(), "Perso[A*] Travail[] Privé[P[Q]]");
}

TEST_F(BrowserStoreTest, detachFindsATabWhoseParentFieldIsStale)
{
    makeStore();
    build("A*[B] C");
    auto b = tab("B");
    store->detachTab(b);
    store->insertTab(nullptr, b); // The caller forgets to clear the parent.
    // The parent field of b still names A, though b now stands at the top level. The move has to
    // find it where it is in the tree, or a second copy would stay behind.
    store->moveTab(b->id, tab("C")->id);
    EXPECT_EQ(currentState(), "A* C[B]");
}

// insertTab puts a tab right after a top-level anchor, and at the top of the list when the anchor
// is a sub-tab or missing: X follows A, then Y and Z go to the front. insertTabAfter keeps to the
// anchor's own level, so S becomes a child of A.
TEST_F(BrowserStoreTest, insertionsFollowTheirAnchor)
{
    makeStore();
    build("A*[B] C");
    store->insertTab(tab("A"), makeTab("X"));
    store->insertTab(tab("B"), makeTab("Y"));
    store->insertTab(nullptr, makeTab("Z"));
    EXPECT_EQ(currentState(), "Z Y A*[B] X C");

    store->insertTabAfter(tab("B"), makeTab("S"));
    store->insertTabAfter(tab("C"), makeTab("T"));
    EXPECT_EQ(currentState(), "Z Y A*[B S] X C T");
    EXPECT_EQ(tab("S")->parent.lock(), tab("A"));

    tab("A")->isExpanded.set(false);
    auto child = makeTab("U");
    child->parent = tab("A");
    store->appendChild(tab("A"), child);
    EXPECT_EQ(currentState(), "Z Y A*[B S U] X C T");
    EXPECT_TRUE(tab("A")->isExpanded.get());
}

TEST_F(BrowserStoreTest, openInSecondaryPaneReusesAWebPageOnTheRight)
{
    makeStore();
    build("A* B+");
    auto url = *Url::parse("https://link.test/");
    store->openInSecondaryPane(url, tab("A"));
    EXPECT_EQ(currentState(), "A* B+");
    EXPECT_EQ(tab("B")->url.get(), url);

    // An internal page is not replaced by the link. A new sub-tab of the opener takes the right
    // pane instead, and B stays in the tree.
    tab("B")->internalPage.set(InternalPage::notebook);
    store->focusedPane.set(Pane::primary);
    store->openInSecondaryPane(url, tab("A"));
    EXPECT_EQ(currentState(), "A*[link.test+] B");
    EXPECT_EQ(store->focusedPane.get(), Pane::primary);
    EXPECT_TRUE(store->sessionSaver.hasPending());
}

TEST_F(BrowserStoreTest, commandBarStartsWithTheActiveAddress)
{
    makeStore();
    build("A*");
    store->openCommandBar(false);
    EXPECT_EQ(store->commandBar.get(), (CommandBarState { false, "https://A.test/" }));
    int changes = 0;
    store->commandBar.changed().connect([&] { ++changes; });
    // The same state again notifies nobody, so only the next call, which changes the state,
    // counts.
    store->openCommandBar(false);
    store->openCommandBar(true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store->commandBar.get(), (CommandBarState { true, "" }));
}

TEST_F(BrowserStoreTest, bookmarksPageIsReusedOrOpened)
{
    makeStore();
    build("A*");
    store->showBookmarksPage();
    EXPECT_EQ(currentState(), "Nouvel onglet* A");
    EXPECT_EQ(store->activeTab()->internalPage.get(), InternalPage::bookmarks);
    store->select(tab("A"));
    store->showBookmarksPage();
    EXPECT_EQ(currentState(), "Nouvel onglet* A");
}

// Besides the selected tab, three background tabs keep their web views, picked by last use.
TEST_F(BrowserStoreTest, onlyTheMostRecentBackgroundTabsStayAwake)
{
    makeStore();
    build("A* B C D E F G");
    store->selectedID.set(std::nullopt);
    int minute = 0;
    for (const char* title : { "B", "C", "D", "E", "F", "G" }) {
        tab(title)->ensureController();
        tab(title)->lastActive = clockTime + std::chrono::minutes(++minute);
    }
    // C has the oldest time, so only its media can keep it awake. B and D are the ones to go,
    // leaving E, F and G.
    tab("C")->isPlayingMedia.set(true);
    tab("C")->lastActive = clockTime - std::chrono::hours(1);
    store->select(tab("A"));
    std::string awake;
    for (const auto& tab : store->allTabs())
        awake += tab->controller ? tab->title.get() : "";
    // Three background tabs besides the media tab, which keeps its view.
    EXPECT_EQ(awake, "ACEFG");
    EXPECT_TRUE(tab("B")->isSuspended.get());
}

// A has no web view and so receives no command. The list is cleared first because waking B and C
// recorded their loads.
TEST_F(BrowserStoreTest, contentRulesAreReappliedToAwakeTabs)
{
    makeStore();
    build("A*[B] C");
    tab("B")->ensureController();
    tab("C")->ensureController();
    controllers.commands().clear();
    store->reapplyContentRules();
    EXPECT_EQ(controllers.commands(), (std::vector<std::string> { "B: applyContentRules", "C: applyContentRules" }));
}

}
}
