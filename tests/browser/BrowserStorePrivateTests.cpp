/*
 * Covers private mode from entry to wipe, along with ghost copies of tabs. Private tabs live in a
 * list beside the spaces, so leaving the mode only hides them, while wiping tears them down and
 * replaces the private web session. The tests follow the selection as it moves between the two
 * lists, and use recorded commands and hooks to see what was really released.
 */
#include "BrowserTestSupport.h"

namespace vantrel {
namespace {

using test::BrowserStoreTest;
using test::RecordingHooks;

class BrowserStorePrivate : public BrowserStoreTest {
protected:
    void SetUp() override
    {
        makeStore();
        build("N*");
    }
    std::shared_ptr<Workspace> perso() const { return store->workspaces.get()[0]; }
    std::string lastToastTitle() const { return store->toasts.get().empty() ? "" : store->toasts.get().back().title; }

    RecordingHooks hooks;
};

TEST_F(BrowserStorePrivate, enteringAndLeavingKeepsBothSelections)
{
    // Sets up a split by hand, because entering private mode must close it as well as remember the
    // normal selection in both the store and the space.
    store->secondaryID.set(tab("N")->id);
    store->enterPrivateMode();
    ASSERT_EQ(store->privateTabs.get().size(), 1u);
    auto privateTab = store->privateTabs.get()[0];
    EXPECT_TRUE(privateTab->isPrivate);
    EXPECT_EQ(store->selectedID.get(), privateTab->id);
    EXPECT_FALSE(store->secondaryID.get());
    EXPECT_EQ(store->normalSelection, tab("N")->id);
    EXPECT_EQ(perso()->lastSelected, tab("N")->id);

    store->exitPrivateMode(BrowserStore::Animated::yes);
    EXPECT_FALSE(store->privateMode.get());
    EXPECT_EQ(state(), "Perso[N*] Travail[] Privé[Nouvel onglet]");

    // The private tab from the first visit is selected again; no second one is made.
    store->enterPrivateMode();
    EXPECT_EQ(state(), "Perso[N] Travail[] Privé[Nouvel onglet*]");
}

TEST_F(BrowserStorePrivate, leavingFallsBackWhenTheNormalTabIsGone)
{
    struct Case {
        const char* spaceAfterEntering;
        const char* after;
    } cases[] = {
        { "M K", "M* K" },
        { "", "Nouvel onglet*" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.spaceAfterEntering);
        build("N*");
        store->enterPrivateMode();
        // buildTabs reports marked tabs through its last two arguments. These trees carry no marks
        // and the store's own selection must stay as it is, so the result is dropped.
        std::optional<Uuid> unused;
        perso()->tabs.set(test::buildTabs(*store, test.spaceAfterEntering, false, unused, unused));
        store->exitPrivateMode(BrowserStore::Animated::no);
        EXPECT_EQ(currentState(), test.after);
        EXPECT_FALSE(store->currentTabs().front()->isPrivate);
    }
}

// N still exists, but in the second space. Looking it up in the whole store would find it and show
// a tab that the current space doesn't hold, so leaving picks M.
TEST_F(BrowserStorePrivate, aNormalTabMovedToAnotherSpaceIsNotShownOnLeaving)
{
    build("N* M");
    store->enterPrivateMode();
    auto n = tab("N");
    store->detachTab(n);
    store->workspaces.get()[1]->tabs.set({ n });
    store->exitPrivateMode(BrowserStore::Animated::yes);
    EXPECT_EQ(currentState(), "M*");
}

TEST_F(BrowserStorePrivate, wipingInPrivateModeDestroysTabsDataAndTheMode)
{
    store->enterPrivateMode();
    build("P1* P2 P3");
    // Each tab needs a controller before the wipe, otherwise it would have nothing to tear down
    // and the log would not show it.
    for (const auto& privateTab : store->privateTabs.get())
        privateTab->ensureController();
    controllers.commands().clear();

    store->wipePrivateSession();
    EXPECT_EQ(controllers.commands(), (std::vector<std::string> { "P1: tearDown", "P2: tearDown", "P3: tearDown" }));
    EXPECT_TRUE(store->privateTabs.get().empty());
    EXPECT_FALSE(store->privateMode.get());
    EXPECT_EQ(state(), "Perso[N*] Travail[]");
    EXPECT_EQ(hooks.privateSessionsReplaced, 1);
    EXPECT_EQ(lastToastTitle(), "Session privée effacée");
}

TEST_F(BrowserStorePrivate, wipingOutsidePrivateModeDestroysTheHiddenTabs)
{
    store->enterPrivateMode();
    store->exitPrivateMode(BrowserStore::Animated::yes);
    store->wipePrivateSession();
    EXPECT_FALSE(store->privateMode.get());
    EXPECT_EQ(state(), "Perso[N*] Travail[]");
    EXPECT_EQ(hooks.privateSessionsReplaced, 1);
    EXPECT_EQ(lastToastTitle(), "Session privée effacée");
}

// A normal peek survives the wipe. A private one loses its controller before the call returns,
// unlike an ordinary close, which releases it later, so no private page outlives its session.
TEST_F(BrowserStorePrivate, theWipeClosesAPrivatePeekOnly)
{
    auto address = *Url::parse("https://peek.test/");
    store->openPeek(address);
    store->wipePrivateSession();
    ASSERT_TRUE(store->peek.get());

    store->enterPrivateMode();
    store->openPeek(address);
    auto privatePeek = store->peek.get();
    ASSERT_TRUE(privatePeek->isPrivate);
    controllers.commands().clear();
    store->wipePrivateSession();
    EXPECT_FALSE(store->peek.get());
    EXPECT_FALSE(privatePeek->controller);
    EXPECT_EQ(controllers.commands(), (std::vector<std::string> { "peek.test: tearDown" }));
}

// The copy becomes the selected tab and lands beside its source even when another tab was selected
// (C, with D selected) or the source is nested (A inside P). It is private just when the store is
// in private mode.
TEST_F(BrowserStorePrivate, aGhostCopyGoesRightAfterItsSource)
{
    struct Case {
        bool privateMode;
        const char* before;
        const char* source;
        const char* after;
    } cases[] = {
        { true, "A* B", "A", "A A~* B" },
        { false, "A B C* D", "C", "A B C C~* D" },
        { false, "P[A* B] Q", "A", "P[A A~* B] Q" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.before);
        store->privateMode.set(test.privateMode);
        build(test.before);
        // The source is looked up before the copy is made, since afterwards two tabs carry the
        // same title.
        auto source = tab(test.source);
        controllers.commands().clear();
        store->openGhostTab(source);
        EXPECT_EQ(currentState(), test.after);
        auto ghost = store->tabWithID(store->selectedID.get());
        EXPECT_TRUE(ghost->isGhost);
        EXPECT_EQ(ghost->isPrivate, test.privateMode);
        EXPECT_EQ(controllers.commands(), (std::vector<std::string> { std::string(test.source) + ": load https://" + test.source + ".test/" }));
        EXPECT_EQ(store->toasts.get().back().style, Toast::Style::zelth);
    }
}

// Neither a tab without an address nor a null pointer is an error: the call leaves the tabs alone
// and shows no toast.
TEST_F(BrowserStorePrivate, aPageWithoutAddressHasNoGhostCopy)
{
    auto newTab = makeTab("X");
    newTab->url.set(std::nullopt);
    store->openGhostTab(newTab);
    store->openGhostTab(nullptr);
    EXPECT_EQ(currentState(), "N*");
    EXPECT_TRUE(store->toasts.get().empty());
}

}
}
