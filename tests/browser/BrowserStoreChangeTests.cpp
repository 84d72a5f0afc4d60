/*
 * Checks the change records that a store hands to its observers: what a removal reports, which
 * animation each operation carries, and when a record is delivered or withheld. The fixture lays
 * out a small tab tree, then collects records from its changes() connection, so each test acts on
 * the store and inspects the list. The closing tests use the plain store fixture to check how
 * toasts relate to the longer list of notices.
 */
#include "BrowserTestSupport.h"

namespace vantrel {
namespace {

using test::BrowserStoreTest;

class BrowserStoreChanges : public BrowserStoreTest {
protected:
    void SetUp() override
    {
        // The order matters: the store must exist before it can be connected to, and the tree is
        // built first so that its own changes are not recorded.
        makeStore();
        build("A*[B] C");
        connection = store->changes().connect([this](const BrowserStoreChange& change) { records.push_back(change); });
    }
    // The callback writes into records through this, so it is cut off before the fixture's members
    // are destroyed.
    void TearDown() override { connection.disconnect(); }

    std::vector<BrowserStoreChange> records;
    sigc::connection connection;
};

TEST_F(BrowserStoreChanges, aRemovalIsOneRecordWithItsSpring)
{
    // B takes the place of its parent A and the selection with it, so one record holds a removed
    // tab, a moved tab and a new selection.
    store->removeTab(tab("A"));
    ASSERT_EQ(records.size(), 1u);
    const auto& change = records[0];
    EXPECT_EQ(change.animation, BrowserStore::removalSpring);
    ASSERT_EQ(change.removed.size(), 1u);
    EXPECT_EQ(change.moved, (std::vector<Uuid> { tab("B")->id }));
    EXPECT_NE(change.selectedBefore, change.selectedAfter);
    EXPECT_EQ(change.selectedAfter, tab("B")->id);
}

TEST_F(BrowserStoreChanges, eachOperationCarriesItsOwnSpring)
{
    // The cases share one store and run in order, each starting from the tabs the previous one
    // left. The lambdas look tabs up only when they run.
    struct Case {
        const char* name;
        std::function<void()> operation;
        // Empty means that the change is not animated, as for a plain selection.
        std::optional<Animation> animation;
    } cases[] = {
        { "move", [&] { store->moveTab(tab("C")->id, tab("A")->id); }, BrowserStore::moveSpring },
        { "drop", [&] { store->dropTabIntoSplit(tab("C")->id, BrowserStore::DropSide::right); }, BrowserStore::splitDropSpring },
        { "thread", [&] { store->openThread("T", std::nullopt); }, BrowserStore::insertionSpring },
        { "select", [&] { store->select(tab("B")); }, std::nullopt },
        { "toast", [&] { store->showToast(Toast { .title = "Hi" }); }, BrowserStore::toastSpring },
        { "split by caller", [&] { store->perform(Animation::spring(0.3, 0.9), [&] { store->toggleSplit(); }); }, Animation::spring(0.3, 0.9) },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        records.clear();
        test.operation();
        // A single record also shows that toggleSplit() inside perform() joins the caller's change
        // and takes its spring.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].animation, test.animation);
    }
}

TEST_F(BrowserStoreChanges, aMutationFromAnObserverWaitsForTheNextTurn)
{
    auto c = tab("C");
    sigc::connection reentrant = store->changes().connect([&](const BrowserStoreChange&) {
        // Ends the chain: the record for selecting C comes back here too, finds C selected and
        // asks for nothing more.
        if (store->selectedID.get() != c->id)
            store->select(c);
    });
    store->select(tab("B"));
    // The observer's change did not run inside the delivery of the first.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].selectedAfter, tab("B")->id);
    EXPECT_TRUE(test::runUntil([&] { return records.size() == 2; }));
    EXPECT_EQ(store->selectedID.get(), c->id);
    // The callback refers to the local c, so it must not outlive this scope.
    reentrant.disconnect();
}

TEST_F(BrowserStoreChanges, nothingChangedMeansNoRecord)
{
    store->dismissToast(Uuid::random());
    // B is a sub-tab of A, so A cannot be moved onto it and the tree stays as it was.
    store->moveTab(tab("A")->id, tab("B")->id);
    EXPECT_TRUE(records.empty());
}

TEST_F(BrowserStoreTest, toastsKeepThreeOnScreenAndFortyNotices)
{
    makeStore();
    // Titles run from 0 to 40. The screen keeps the last three, 38 to 40, and the notices keep the
    // last forty, 1 to 40, so only 0 is lost.
    for (int index = 0; index < 41; ++index)
        store->showToast(Toast { .title = std::to_string(index) });
    ASSERT_EQ(store->toasts.get().size(), 3u);
    EXPECT_EQ(store->toasts.get()[0].title, "38");
    ASSERT_EQ(store->notices.get().size(), 40u);
    EXPECT_EQ(store->notices.get().front().toast.title, "1");
}

TEST_F(BrowserStoreTest, tabsPostToastsThroughTheirStore)
{
    makeStore();
    build("A*");
    Toast toast { .title = "Copié", .duration = 0.05 };
    tab("A")->showToast(toast);
    ASSERT_EQ(store->toasts.get().size(), 1u);
    // The notice is dated by the fixture's clock, which makes an exact comparison possible.
    EXPECT_EQ(store->notices.get().back().date, clockTime);
    // The toast leaves the screen once its 0.05 duration has run out, while its notice stays.
    EXPECT_TRUE(test::runUntil([&] { return store->toasts.get().empty(); }));
    EXPECT_EQ(store->notices.get().size(), 1u);
}

}
}
