/*
 * Checks when a browser store puts background tabs to sleep, how it answers memory pressure and
 * when it reminds the user to take a break. The sleep tests build a tab tree, date each tab
 * against a clock the test controls, run a housekeeping step and read off which tabs still have a
 * web view. The break tests call the reminder tick by hand and count the notices it leaves.
 */
#include "BrowserTestSupport.h"
#include "TestWaits.h"

#include <gio/gio.h>

namespace vantrel {
namespace {

using test::BrowserStoreTest;
using test::CountingUpdateCheck;
using test::RecordingHooks;

class BrowserStoreHousekeeping : public BrowserStoreTest {
protected:
    void SetUp() override { makeStore(); }

    // Builds the tabs, gives every one a web view and makes each tab listed
    // in `ages` last selected that many seconds ago.
    void buildAwake(const std::string& tree, std::initializer_list<std::pair<const char*, int>> ages)
    {
        build(tree);
        // Tabs left out of `ages` count as selected right now. The controller has to exist first,
        // since a sleeping tab is recognised by its missing controller.
        for (const auto& tab : store->allTabs()) {
            tab->ensureController();
            tab->lastActive = clockTime;
        }
        for (const auto& [title, seconds] : ages)
            tab(title)->lastActive = clockTime - std::chrono::seconds(seconds);
    }
    // Joins the titles of tabs that still have a controller, in the store's tab order. There is no
    // separator, so the tests keep to one-letter titles.
    std::string awake() const
    {
        std::string out;
        for (const auto& tab : store->allTabs()) {
            if (tab->controller)
                out += tab->title.get();
        }
        return out;
    }
    int remindersShown() const
    {
        return static_cast<int>(std::count_if(store->notices.get().begin(), store->notices.get().end(),
            [](const NoticeItem& notice) { return notice.toast.actionLabel == "Dans 15 min"; }));
    }
    // One call of remindBreak stands for one minute. The active flag is set even when `count` is
    // 0, and it stays set afterwards.
    void ticks(int count, bool active)
    {
        store->applicationActive = active;
        for (int i = 0; i < count; ++i)
            store->remindBreak();
    }
};

TEST_F(BrowserStoreHousekeeping, theAwakeLimitKeepsTheMostRecentlySelected)
{
    // With the idle rule off, the limit alone decides. M and T are exempt and S is on screen,
    // which leaves six candidates for three places: F, E and D at 100, 200 and 300 seconds stay,
    // while C, B and A sleep.
    settings.maxAwakeTabs.set(3);
    settings.suspendAfterMinutes.set(0);
    buildAwake("S* M A B C D E F T", { { "M", 900 }, { "A", 600 }, { "B", 500 }, { "C", 400 }, { "D", 300 }, { "E", 200 }, { "F", 100 }, { "T", 1000 } });
    tab("M")->isPlayingMedia.set(true);
    tab("T")->isTV.set(true);
    store->housekeepingTick();
    // Media and TV tabs neither count nor go; the pane's tab stays.
    EXPECT_EQ(awake(), "SMDEFT");
    EXPECT_TRUE(tab("A")->isSuspended.get());
    EXPECT_FALSE(tab("D")->isSuspended.get());
}

TEST_F(BrowserStoreHousekeeping, aTabStillOpeningItsFirstPageIsLeftUntilItHasLoaded)
{
    settings.maxAwakeTabs.set(1);
    settings.suspendAfterMinutes.set(0);
    buildAwake("S* A B C D", { { "A", 400 }, { "B", 300 }, { "C", 200 }, { "D", 100 } });
    // A and B were opened at once and are still loading: the limit passes
    // them over and keeps its one place for the most recent loaded tab.
    controllers.openingFirstPage() = { "A", "B" };
    store->housekeepingTick();
    EXPECT_EQ(awake(), "SABD");
    // Once loaded they count like any other tab.
    controllers.openingFirstPage().clear();
    // A, B and D now compete for the one place: D at 100 seconds beats 300 and 400, so both older
    // tabs go in the same tick.
    store->housekeepingTick();
    EXPECT_EQ(awake(), "SD");
}

TEST_F(BrowserStoreHousekeeping, theIdleRuleAndMemoryPressureStillTakeATabThatIsLoading)
{
    // Five minutes are 300 seconds: A at 400 is past them, while B at 10 lasts until the pressure
    // warning.
    settings.maxAwakeTabs.set(0);
    settings.suspendAfterMinutes.set(5);
    buildAwake("S* A B", { { "A", 400 }, { "B", 10 } });
    controllers.openingFirstPage() = { "A", "B" };
    store->housekeepingTick();
    EXPECT_EQ(awake(), "SB");
    store->relieveMemoryPressure(MemoryPressure::warning);
    EXPECT_EQ(awake(), "S");
}

TEST_F(BrowserStoreHousekeeping, selectingAppliesTheAwakeLimitToTheOthers)
{
    settings.maxAwakeTabs.set(1);
    buildAwake("S* A B", { { "A", 60 }, { "B", 30 } });
    clockTime += std::chrono::seconds(1);
    // Selecting A turns S into a background tab that counts towards the limit. S was active at
    // most a second ago and B 31 seconds ago, so S keeps the one place.
    store->select(tab("A"));
    EXPECT_EQ(awake(), "SA");
}

// The comparison is strict: with a limit of 5 minutes, a tab idle for exactly 300 seconds stays
// awake.
TEST_F(BrowserStoreHousekeeping, idleTabsSleepOnlyPastTheCutOff)
{
    struct Case {
        int secondsIdle;
        bool suspended;
    } cases[] = {
        { 330, true },
        { 300, false },
        { 240, false },
    };
    settings.maxAwakeTabs.set(0);
    settings.suspendAfterMinutes.set(5);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.secondsIdle);
        buildAwake("S* X", { { "X", test.secondsIdle } });
        store->housekeepingTick();
        EXPECT_EQ(tab("X")->isSuspended.get(), test.suspended);
    }
}

TEST_F(BrowserStoreHousekeeping, rulesAtZeroDoNothing)
{
    settings.maxAwakeTabs.set(0);
    settings.suspendAfterMinutes.set(0);
    buildAwake("S* A B C D", { { "A", 90000 }, { "B", 90000 }, { "C", 90000 }, { "D", 90000 } });
    store->housekeepingTick();
    EXPECT_EQ(awake(), "SABCD");
}

// L and R are past the idle limit too, but both are on screen; X, just as old, shows that the rule
// was at work.
TEST_F(BrowserStoreHousekeeping, thePanesAreNeverSuspended)
{
    settings.maxAwakeTabs.set(1);
    settings.suspendAfterMinutes.set(1);
    buildAwake("L* R+ X", { { "L", 90000 }, { "R", 90000 }, { "X", 90000 } });
    store->housekeepingTick();
    EXPECT_EQ(awake(), "LR");
    store->relieveMemoryPressure(MemoryPressure::critical);
    EXPECT_EQ(awake(), "LR");
}

TEST_F(BrowserStoreHousekeeping, anIdleTVTabSleepsButTheLimitSparesIt)
{
    settings.maxAwakeTabs.set(1);
    settings.suspendAfterMinutes.set(5);
    buildAwake("S* T A", { { "T", 60 }, { "A", 30 } });
    tab("T")->isTV.set(true);
    // T is older than A, yet both stay: A takes the single place and the TV tab isn't counted.
    store->enforceAwakeTabLimit();
    EXPECT_EQ(awake(), "STA");

    tab("T")->lastActive = clockTime - std::chrono::minutes(6);
    store->housekeepingTick();
    EXPECT_EQ(awake(), "SA");

    buildAwake("S* T", {});
    tab("T")->isTV.set(true);
    store->relieveMemoryPressure(MemoryPressure::warning);
    EXPECT_EQ(awake(), "S");
}

// Background web views and the URL cache go at either level. The horizon cache needs the critical
// level, and the favicon memory needs critical plus more than 200 icons, hence the pair 200 and
// 201.
TEST_F(BrowserStoreHousekeeping, memoryPressureEmptiesTheCachesByLevel)
{
    struct Case {
        MemoryPressure level;
        size_t faviconsInMemory;
        int faviconEmptied;
        int horizonEmptied;
    } cases[] = {
        { MemoryPressure::warning, 500, 0, 0 },
        { MemoryPressure::critical, 200, 0, 1 },
        { MemoryPressure::critical, 201, 1, 1 },
    };
    for (const auto& test : cases) {
        RecordingHooks hooks;
        hooks.faviconsInMemory = test.faviconsInMemory;
        buildAwake("S* A P", {});
        tab("P")->isPlayingMedia.set(true);
        store->handleMemoryPressureEvent(test.level);
        EXPECT_EQ(awake(), "SP");
        EXPECT_EQ(hooks.urlCacheEmptied, 1);
        EXPECT_EQ(hooks.faviconMemoryEmptied, test.faviconEmptied);
        ASSERT_TRUE(test::runPast(0.01));
        EXPECT_EQ(hooks.horizonCacheEmptied, test.horizonEmptied);
    }
}

TEST_F(BrowserStoreHousekeeping, monitorLevelsMapToWarningOrCritical)
{
    EXPECT_EQ(MemoryPressureSource::levelFromMonitor(G_MEMORY_MONITOR_WARNING_LEVEL_LOW), MemoryPressure::warning);
    EXPECT_EQ(MemoryPressureSource::levelFromMonitor(G_MEMORY_MONITOR_WARNING_LEVEL_MEDIUM), MemoryPressure::warning);
    EXPECT_EQ(MemoryPressureSource::levelFromMonitor(G_MEMORY_MONITOR_WARNING_LEVEL_CRITICAL), MemoryPressure::critical);
}

TEST_F(BrowserStoreHousekeeping, restartingReplacesTheTimerAndKeepsTheSource)
{
    store->startHousekeeping();
    // This copy shares its state with the store's timer, so it can still report the cancellation
    // once the store holds a new one.
    auto firstTimer = *store->housekeeping;
    auto* source = store->memoryPressure.get();
    store->startHousekeeping();
    EXPECT_TRUE(firstTimer.isCancelled());
    EXPECT_FALSE(store->housekeeping->isCancelled());
    EXPECT_EQ(store->memoryPressure.get(), source);
}

TEST_F(BrowserStoreHousekeeping, theTickGivesTheUpdaterItsChance)
{
    CountingUpdateCheck updater;
    store->setAutomaticUpdateCheck(&updater);
    store->housekeepingTick();
    // The check doesn't run inside the tick itself; it arrives once the main loop turns.
    EXPECT_EQ(updater.checks, 0);
    EXPECT_TRUE(test::runUntil([&] { return updater.checks == 1; }));
    // `updater` is a local object, so the store must let go of it before the test returns.
    store->setAutomaticUpdateCheck(nullptr);
}

// Time away pauses the count, and the fifth minute away clears it: 59 active, 4 away and 1 active
// reach 60, while 5 away leave a count of 1. A reminder restarts the count, so 120 minutes give
// two.
TEST_F(BrowserStoreHousekeeping, anHourOfActiveUseBringsTheBreakReminder)
{
    struct Case {
        int activeBefore;
        int awayMinutes;
        int activeAfter;
        int reminders;
    } cases[] = {
        { 59, 0, 0, 0 },
        { 60, 0, 0, 1 },
        { 59, 4, 1, 1 },
        { 59, 5, 1, 0 },
        { 120, 0, 0, 2 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.activeBefore) + " " + std::to_string(test.awayMinutes));
        store->notices.set({});
        store->activeMinutes = 0;
        store->idleMinutes = 0;
        ticks(test.activeBefore, true);
        ticks(test.awayMinutes, false);
        ticks(test.activeAfter, true);
        EXPECT_EQ(remindersShown(), test.reminders);
    }
}

TEST_F(BrowserStoreHousekeeping, laterBringsTheReminderBackAfterFifteenMinutes)
{
    ticks(60, true);
    ASSERT_EQ(remindersShown(), 1);
    EXPECT_EQ(store->activeMinutes, 0);
    const auto toast = store->notices.get().back().toast;
    EXPECT_EQ(toast.duration, 12);
    EXPECT_EQ(toast.style, Toast::Style::zelth);
    // Postponing makes the next wait 15 active minutes instead of 60: the 14th tick stays silent
    // and the 15th shows the second reminder.
    toast.action();
    ticks(14, true);
    EXPECT_EQ(remindersShown(), 1);
    ticks(1, true);
    EXPECT_EQ(remindersShown(), 2);
}

TEST_F(BrowserStoreHousekeeping, theCountersStandStillWhileTheReminderIsOff)
{
    settings.breakReminder.set(false);
    ticks(70, true);
    EXPECT_EQ(store->activeMinutes, 0);
    EXPECT_EQ(remindersShown(), 0);
}

// Night runs across midnight, from 23 through 4, so it can't be tested as one plain range; the
// cases sit on both edges.
TEST_F(BrowserStoreHousekeeping, theReminderSpeaksOfTheNightLate)
{
    struct Case {
        int hour;
        const char* title;
        const char* tint;
    } cases[] = {
        { 4, "Il se fait tard", "indigo" },
        { 5, "Une petite pause ?", "orange" },
        { 22, "Une petite pause ?", "orange" },
        { 23, "Il se fait tard", "indigo" },
        { 0, "Il se fait tard", "indigo" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.hour);
        auto toast = BrowserStore::breakReminderToast(test.hour);
        EXPECT_EQ(toast.title, test.title);
        EXPECT_EQ(toast.tint, test.tint);
    }
}

}
}
