/*
 * Follows a peek, a page shown over the tabs without being one of them, from opening to closing or
 * promotion. The store holds one peek at a time; the tests compare it with the tab tree and with
 * the log of controller commands, which the fixture empties after building its two tabs.
 */
#include "BrowserTestSupport.h"

namespace vantrel {
namespace {

using test::BrowserStoreTest;

class BrowserStorePeek : public BrowserStoreTest {
protected:
    void SetUp() override
    {
        makeStore();
        build("A* B");
        controllers.commands().clear();
    }
    static Url address(const std::string& host) { return *Url::parse("https://" + host + "/"); }
};

TEST_F(BrowserStorePeek, aSecondPeekReleasesTheFirstAtOnce)
{
    store->openPeek(address("un.test"));
    auto first = store->peek.get();
    store->openPeek(address("deux.test"));
    auto second = store->peek.get();
    // The order matters here: the first page is torn down before the second one loads, so two
    // peeks never hold a web view together.
    EXPECT_EQ(controllers.commands(),
        (std::vector<std::string> { "un.test: load https://un.test/", "un.test: tearDown", "deux.test: load https://deux.test/" }));
    EXPECT_FALSE(first->controller);
    EXPECT_EQ(second->title.get(), "deux.test");
    EXPECT_FALSE(second->isPrivate);
    EXPECT_FALSE(second->internalPage.get());
    // In no list: never selected, saved or put to sleep.
    EXPECT_FALSE(store->tabWithID(second->id));
    store->relieveMemoryPressure(MemoryPressure::critical);
    EXPECT_TRUE(second->controller);
}

TEST_F(BrowserStorePeek, closingHidesAtOnceAndReleasesLater)
{
    store->openPeek(address("un.test"));
    auto closed = store->peek.get();
    store->closePeek();
    EXPECT_FALSE(store->peek.get());
    EXPECT_TRUE(closed->controller);
    // A peek opened meanwhile is left alone.
    store->openPeek(address("deux.test"));
    // The release comes later from the main loop and has to act on the peek that was closed, not
    // on whichever one is open by then.
    EXPECT_TRUE(test::runUntil([&] { return !closed->controller; }));
    EXPECT_TRUE(store->peek.get()->controller);
}

TEST_F(BrowserStorePeek, promotingMakesANewFirstTab)
{
    store->openPeek(address("un.test"));
    // Clears any save already waiting, so the pending one seen below must come from the promotion.
    store->sessionSaver.cancel();
    store->promotePeek(BrowserStore::PeekPromotion::toNewTab);
    EXPECT_EQ(currentState(), "un.test* A B");
    EXPECT_FALSE(store->peek.get());
    EXPECT_TRUE(store->sessionSaver.hasPending());
}

TEST_F(BrowserStorePeek, promotingToTheSplitOpensItFirst)
{
    // B gets its web view beforehand, so the page is loaded into an existing tab: the split shows
    // B with a new address, and no tab is added.
    tab("B")->ensureController();
    controllers.commands().clear();
    store->openPeek(address("un.test"));
    store->promotePeek(BrowserStore::PeekPromotion::toSecondaryPane);
    EXPECT_EQ(currentState(), "A* B+");
    EXPECT_EQ(tab("B")->url.get(), address("un.test"));
    EXPECT_EQ(controllers.commands().back(), "B: load https://un.test/");
    EXPECT_FALSE(store->peek.get());
}

TEST_F(BrowserStorePeek, withoutAnActiveTabPromotingOnlyCloses)
{
    store->openPeek(address("un.test"));
    store->selectedID.set(std::nullopt);
    store->promotePeek(BrowserStore::PeekPromotion::toNewTab);
    EXPECT_FALSE(store->peek.get());
    EXPECT_EQ(currentState(), "A B");
}

}
}
