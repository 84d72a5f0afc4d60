/*
 * Checks the two lists that showToast feeds: the toasts on screen, at most three, which leave by
 * dismissal or after their duration, and the notices, a history of at most forty that outlives
 * them. Toasts are told apart by id, and timed dismissals run on the main loop, so tests that wait
 * for one have to let it run.
 */
#include "BrowserTestSupport.h"
#include "TestWaits.h"

namespace vantrel {
namespace {

using test::BrowserStoreTest;

class BrowserStoreToasts : public BrowserStoreTest {
protected:
    void SetUp() override { makeStore(); }

    // The long default keeps a toast from expiring in the middle of a test that is not about time.
    static Toast titled(const std::string& title, double duration = 60)
    {
        return Toast { .title = title, .duration = duration };
    }
    // Titles run together, oldest first, so "BCD" means that B is the next to be pushed off.
    std::string onScreen() const
    {
        std::string out;
        for (const auto& toast : store->toasts.get())
            out += toast.title;
        return out;
    }
};

TEST_F(BrowserStoreToasts, theNewestFortyNoticesAreKeptInOrder)
{
    // One more than is kept: notice 1 drops out, leaving 2 to 41.
    for (int i = 1; i <= 41; ++i)
        store->showToast(titled(std::to_string(i)));
    const auto& notices = store->notices.get();
    ASSERT_EQ(notices.size(), 40u);
    EXPECT_EQ(notices.front().toast.title, "2");
    EXPECT_EQ(notices.back().toast.title, "41");
    EXPECT_EQ(notices.back().id, notices.back().toast.id);
    EXPECT_EQ(notices.back().date, clockTime);
    EXPECT_FALSE(notices.back().read);
}

TEST_F(BrowserStoreToasts, aFourthToastPushesTheOldestOff)
{
    for (const char* title : { "A", "B", "C", "D" })
        store->showToast(titled(title));
    EXPECT_EQ(onScreen(), "BCD");
    EXPECT_EQ(store->notices.get().size(), 4u);
}

TEST_F(BrowserStoreToasts, dismissalFindsItsToastByIdOnly)
{
    // Same title on purpose: only the id can tell the two apart.
    auto first = titled("Même");
    auto second = titled("Même");
    store->showToast(first);
    store->showToast(second);
    // The user closes the first one early.
    store->toasts.modify([&](auto& list) { list.erase(list.begin()); });
    store->dismissToast(first.id);
    EXPECT_EQ(store->toasts.get().size(), 1u);
    EXPECT_EQ(store->toasts.get()[0].id, second.id);
    EXPECT_EQ(store->notices.get().size(), 2u);
}

TEST_F(BrowserStoreToasts, eachToastLeavesAfterItsOwnDuration)
{
    // The longer one is shown first, so a dismissal by order of arrival would take the wrong
    // toast.
    store->showToast(titled("Long", 12));
    store->showToast(titled("Bref", 0.05));
    EXPECT_TRUE(test::runUntil([&] { return onScreen() == "Long"; }));
}

TEST_F(BrowserStoreToasts, aDismissalAfterTheStoreIsGoneDoesNothing)
{
    auto gone = titled("Bref", 0.01);
    store->showToast(gone);
    store.reset();
    // A store made next (often where the old one was) that shows a toast of
    // the same id keeps it when the old store's dismissal comes due.
    makeStore();
    auto kept = titled("Gardé");
    kept.id = gone.id;
    store->showToast(kept);
    ASSERT_TRUE(test::runPast(0.05));
    EXPECT_EQ(onScreen(), "Gardé");
}

TEST_F(BrowserStoreToasts, markingReadKeepsEveryNotice)
{
    int notifications = 0;
    auto connection = store->notices.changed().connect([&] { ++notifications; });
    store->markNoticesRead();
    // With no notices, marking them read changes nothing and must not wake the listeners.
    EXPECT_EQ(notifications, 0);
    for (int i = 0; i < 45; ++i)
        store->showToast(titled("T"));
    store->markNoticesRead();
    ASSERT_EQ(store->notices.get().size(), 40u);
    for (const auto& notice : store->notices.get())
        EXPECT_TRUE(notice.read);
    connection.disconnect();
}

TEST_F(BrowserStoreToasts, theAgentsNoticeCanStillSwitchThemOnLater)
{
    settings.aiEnabled.set(false);
    store->notifyAgentsDisabled();
    store->notifyAgentsDisabled();
    const auto& notices = store->notices.get();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].id, notices[1].id);
    EXPECT_EQ(store->toasts.get().size(), 2u);
    EXPECT_EQ(notices[0].toast.actionLabel, "Activer");
    // Emptying the screen leaves the notice, whose action must still work afterwards.
    store->toasts.set({});
    notices[0].toast.action();
    EXPECT_TRUE(settings.aiEnabled.get());
}

TEST_F(BrowserStoreToasts, theNoWebPageNoticeIsAPlainToast)
{
    store->notifyNoWebPage();
    const auto& toast = store->toasts.get().back();
    EXPECT_EQ(toast.title, "Ouvrez d'abord une page web.");
    EXPECT_EQ(toast.icon, "globe");
    EXPECT_FALSE(toast.subtitle);
    EXPECT_FALSE(toast.action);
}

}
}
