/*
 * Checks that work handed to the main queue runs later, in order and on the main thread, and that
 * a serial queue runs its work in order away from that thread. Main-queue tests must give control
 * back to the loop through the test waits, while serial-queue tests wait with drain, submitAndWait
 * or the queue's destruction. Callbacks capture the tests' locals by reference, so each wait also
 * keeps those locals alive long enough.
 */
#include "TestSupport.h"
#include "TestWaits.h"

#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vantrel {

TEST(MainQueue, postedWorkRunsLaterInPostingOrder)
{
    std::vector<int> order;
    MainQueue::post([&] { order.push_back(1); });
    MainQueue::post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty()) << "posting never runs work at once";
    ASSERT_TRUE(test::runUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
}

TEST(MainQueue, workPostedFromAnotherThreadRunsOnTheMainThread)
{
    bool ranOnMain = false;
    bool done = false;
    std::thread worker([&] {
        MainQueue::post([&] {
            ranOnMain = MainQueue::isMainThread();
            done = true;
        });
    });
    worker.join();
    ASSERT_TRUE(test::runUntil([&] { return done; }));
    EXPECT_TRUE(ranOnMain);
}

TEST(MainQueue, cancelledDelayedWorkNeverRuns)
{
    bool cancelledRan = false;
    bool laterRan = false;
    auto work = MainQueue::postAfter(0.01, [&] { cancelledRan = true; });
    // Due 20 ms after the cancelled work: once this has run, the cancelled work's time has passed
    // too.
    MainQueue::postAfter(0.03, [&] { laterRan = true; });
    work.cancel();
    ASSERT_TRUE(test::runUntil([&] { return laterRan; }));
    EXPECT_FALSE(cancelledRan);
    EXPECT_FALSE(work.hasRun());
}

TEST(MainQueue, repeatingWorkRunsUntilCancelled)
{
    int count = 0;
    // Declared before the callback so that the lambda can capture it and cancel the timer from
    // inside its own third run.
    MainQueueWork timer;
    timer = MainQueue::repeating(0.005, [&] {
        if (++count == 3)
            timer.cancel();
    });
    ASSERT_TRUE(test::runUntil([&] { return count >= 3; }, 5));
    // A few periods more: the cancelled timer does not fire again.
    ASSERT_TRUE(test::runPast(0.03));
    EXPECT_EQ(count, 3);
}

TEST(SerialQueue, runsWorkInSubmissionOrderOffTheMainThread)
{
    SerialQueue queue("test.serial");
    // Needs no lock: the queue runs one piece of work at a time, and the test reads only after
    // drain.
    std::vector<int> order;
    std::atomic<bool> offMain { true };
    for (int i = 0; i < 100; ++i) {
        queue.submit([&, i] {
            order.push_back(i);
            if (MainQueue::isMainThread())
                offMain = false;
        });
    }
    queue.drain();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(offMain);
}

TEST(SerialQueue, submitAndWaitReturnsAfterEarlierWork)
{
    SerialQueue queue("test.serial");
    std::atomic<int> value { 0 };
    queue.submit([&] {
        // Keeps the first work unfinished while submitAndWait is called; overtaking it would read
        // 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        value = 1;
    });
    int seen = -1;
    queue.submitAndWait([&] { seen = value; });
    EXPECT_EQ(seen, 1);
}

TEST(SerialQueue, destroyingTheQueueRunsWhatWasPending)
{
    std::atomic<int> ran { 0 };
    {
        SerialQueue queue("test.serial");
        for (int i = 0; i < 10; ++i)
            queue.submit([&] { ++ran; });
    }
    EXPECT_EQ(ran, 10);
}

}
