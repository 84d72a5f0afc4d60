#include "storage/Debouncer.h"
#include "TestWaits.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace vantrel;
using MonotonicClock = std::chrono::steady_clock;

namespace {

// What ran, and when, on the monotonic clock.
struct Recorder {
    std::vector<int> ran;
    std::vector<MonotonicClock::time_point> times;

    std::function<void()> action(int number)
    {
        return [this, number] {
            ran.push_back(number);
            times.push_back(MonotonicClock::now());
        };
    }
};

// GLib counts a timeout from the main context's time of its latest turn,
// which can be a little earlier than the call; the check is about order, so
// a tenth of the delay is allowed for that.
std::chrono::duration<double> almost(double delay)
{
    return std::chrono::duration<double>(delay * 0.9);
}

}

TEST(Debouncer, aBurstRunsOnlyItsLastActionOnceTheDelayAfterTheLastCall)
{
    constexpr double delay = 0.1;
    Debouncer debouncer(delay);
    Recorder recorder;

    // The burst lasts longer than the delay, so only a reset timer explains
    // a single run.
    std::vector<MonotonicClock::time_point> calls;
    for (int number = 1; number <= 10; ++number) {
        if (number > 1)
            test::runFor(delay / 5);
        calls.push_back(MonotonicClock::now());
        debouncer.schedule(recorder.action(number));
    }
    for (size_t i = 1; i < calls.size(); ++i) {
        if (calls[i] - calls[i - 1] >= std::chrono::duration<double>(delay))
            GTEST_SKIP() << "the machine was too slow to keep the calls within the delay";
    }
    EXPECT_TRUE(debouncer.hasPending());
    ASSERT_TRUE(test::runUntil([&] { return !recorder.ran.empty(); }));
    ASSERT_TRUE(test::runPast(delay * 1.5));

    EXPECT_EQ(recorder.ran, std::vector<int> { 10 });
    EXPECT_GE(recorder.times[0] - calls.back(), almost(delay));
    EXPECT_FALSE(debouncer.hasPending());
}

TEST(Debouncer, schedulingAfterARunWaitsTheDelayAgain)
{
    constexpr double delay = 0.05;
    Debouncer debouncer(delay);
    Recorder recorder;
    debouncer.schedule(recorder.action(1));
    ASSERT_TRUE(test::runUntil([&] { return recorder.ran.size() == 1; }));

    auto secondCall = MonotonicClock::now();
    debouncer.schedule(recorder.action(2));
    EXPECT_TRUE(debouncer.hasPending());
    ASSERT_TRUE(test::runUntil([&] { return recorder.ran.size() == 2; }));

    EXPECT_EQ(recorder.ran, (std::vector<int> { 1, 2 }));
    EXPECT_GE(recorder.times[1] - secondCall, almost(delay));
}

TEST(Debouncer, flushRunsThePendingActionAtOnceAndOnlyOnce)
{
    constexpr double delay = 0.05;
    Debouncer debouncer(delay);
    Recorder recorder;
    debouncer.schedule(recorder.action(1));
    debouncer.schedule(recorder.action(2));

    debouncer.flush();
    EXPECT_EQ(recorder.ran, std::vector<int> { 2 });
    EXPECT_FALSE(debouncer.hasPending());

    debouncer.flush();
    ASSERT_TRUE(test::runPast(delay * 2));
    EXPECT_EQ(recorder.ran, std::vector<int> { 2 });
}

TEST(Debouncer, aDestroyedDebouncerRunsNothing)
{
    constexpr double delay = 0.02;
    Recorder recorder;
    {
        Debouncer debouncer(delay);
        debouncer.schedule(recorder.action(1));
    }
    ASSERT_TRUE(test::runPast(delay * 3));

    EXPECT_TRUE(recorder.ran.empty());
}

TEST(Debouncer, aBurstThatNeverPausesStillRunsOnceItsFirstCallHasWaitedTheLongest)
{
    constexpr double delay = 0.2;
    constexpr double maxWait = 0.5;
    Debouncer debouncer(delay, maxWait);
    Recorder recorder;

    // Calls closer together than the delay for three times the longest
    // wait: without a bound, nothing would run before the burst ends.
    std::vector<MonotonicClock::time_point> calls;
    int number = 0;
    auto end = MonotonicClock::now() + std::chrono::duration<double>(maxWait * 3);
    while (MonotonicClock::now() < end) {
        if (number > 0)
            test::runFor(delay / 4);
        calls.push_back(MonotonicClock::now());
        debouncer.schedule(recorder.action(++number));
    }
    for (size_t i = 1; i < calls.size(); ++i) {
        if (calls[i] - calls[i - 1] >= std::chrono::duration<double>(delay))
            GTEST_SKIP() << "the machine was too slow to keep the calls within the delay";
    }

    // Saved during the burst, each time with the newest action of its time.
    ASSERT_GE(recorder.ran.size(), 2u);
    EXPECT_LT(recorder.ran.front(), number);
    EXPECT_TRUE(std::is_sorted(recorder.ran.begin(), recorder.ran.end()));
    // The last call still runs, a delay after it.
    ASSERT_TRUE(test::runUntil([&] { return recorder.ran.back() == number; }));
    EXPECT_FALSE(debouncer.hasPending());
}
