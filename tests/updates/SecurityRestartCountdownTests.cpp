#include "UpdateTestSupport.h"
#include "TestWaits.h"

#include "platform/MainQueue.h"
#include "updates/SecurityRestartCountdown.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel {

namespace {

using test::ManualClock;
using test::UpdateWorld;

class SecurityRestartCountdownTest : public ::testing::Test {
protected:
    SecurityRestartCountdownTest()
    {
        updater = world.makeUpdater();
        updater->mandatoryRestart.set(true);
    }

    std::unique_ptr<SecurityRestartCountdown> makeCountdown()
    {
        return std::make_unique<SecurityRestartCountdown>(*updater, clock.dependencies([this] {
            ++installs;
            keyAtInstall = world.defaults->has(Updater::securityPostponedKey);
            leftAtInstall = countdown ? countdown->left.get() : -1;
        }));
    }

    UpdateWorld world;
    // Outlives what it schedules for.
    ManualClock clock;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<SecurityRestartCountdown> countdown;
    int installs { 0 };
    bool keyAtInstall { true };
    int leftAtInstall { -1 };
};

}

TEST_F(SecurityRestartCountdownTest, theMinuteEndsWithOneInstallAfterTheNumberReachedZeroAndTheKeyIsGone)
{
    world.defaults->setBool(Updater::securityPostponedKey, true);
    countdown = makeCountdown();
    EXPECT_TRUE(countdown->postponed());
    countdown->start();
    // Showing the screen has the session saved first.
    EXPECT_EQ(world.scheduledSessionSaves, 1);
    clock.advance(59);
    EXPECT_EQ(countdown->left.get(), 1);
    EXPECT_EQ(installs, 0);
    clock.advance(1);
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(leftAtInstall, 0);
    EXPECT_FALSE(keyAtInstall);
    EXPECT_FALSE(countdown->isRunning());
    // A failed install leaves the number at 0 and nothing counting; a second
    // showing starts no timer either.
    clock.advance(5);
    countdown->start();
    clock.advance(5);
    EXPECT_EQ(countdown->left.get(), 0);
    EXPECT_EQ(installs, 1);
    countdown->restartNow();
    EXPECT_EQ(installs, 2);
}

TEST_F(SecurityRestartCountdownTest, aPausedCountdownGoesOnFromWhereItWasAndAnOldTimerCountsNothing)
{
    countdown = makeCountdown();
    countdown->start();
    clock.advance(10);
    countdown->stop();
    clock.advance(10);
    EXPECT_EQ(countdown->left.get(), 50);
    countdown->start();
    clock.advance(3);
    // One timer counts: the stopped one's ticks are ignored.
    EXPECT_EQ(countdown->left.get(), 47);
}

TEST_F(SecurityRestartCountdownTest, postponingPutsTheScreenAwayForTenMinutesThenItReturnsWithoutASecondPostponement)
{
    countdown = makeCountdown();
    EXPECT_FALSE(countdown->postponed());
    countdown->start();
    clock.advance(5);
    countdown->postpone();
    EXPECT_FALSE(updater->mandatoryRestart.get());
    EXPECT_TRUE(world.defaults->boolForKey(Updater::securityPostponedKey));
    EXPECT_FALSE(countdown->isRunning());
    // The screen goes with the countdown.
    countdown.reset();

    clock.advance(Updater::securityPostponement - 1);
    EXPECT_FALSE(updater->mandatoryRestart.get());
    clock.advance(1);
    EXPECT_TRUE(updater->mandatoryRestart.get());

    // The screen that comes back counts a whole minute again and offers no
    // second postponement; a second call changes nothing.
    countdown = makeCountdown();
    EXPECT_TRUE(countdown->postponed());
    EXPECT_EQ(countdown->left.get(), SecurityRestartCountdown::seconds);
    countdown->postpone();
    EXPECT_TRUE(updater->mandatoryRestart.get());
    EXPECT_EQ(clock.delayedCount(), 1u);
    countdown->start();
    clock.advance(60);
    EXPECT_EQ(installs, 1);
    EXPECT_FALSE(world.defaults->has(Updater::securityPostponedKey));
}

TEST_F(SecurityRestartCountdownTest, thePostponedReturnDiesWithTheUpdater)
{
    countdown = makeCountdown();
    countdown->start();
    countdown->postpone();
    countdown.reset();
    // The real main queue this time: the pending return is cancelled when the
    // updater goes, so nothing touches it afterwards.
    updater->mandatoryRestart.set(true);
    bool cancelled = false;
    bool returned = false;
    updater->postponeSecurityRestart([&](double, std::function<void()>) {
        // The return itself would touch the updater: only its coming is noted.
        auto cancel = Updater::mainQueueAfter(0.01, [&returned] { returned = true; });
        return [&cancelled, cancel] {
            cancelled = true;
            cancel();
        };
    });
    updater.reset();
    EXPECT_TRUE(cancelled);
    ASSERT_TRUE(test::runPast(0.05));
    EXPECT_FALSE(returned);
}

}
