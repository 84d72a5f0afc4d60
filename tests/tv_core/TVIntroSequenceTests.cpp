// The intro's timeline on a hand-driven clock: the steps in order at their
// times, the still version with reduced motion, and the skip that applies
// what is left at once and ends the sequence exactly once.
#include "tv/TVIntroSequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

namespace vantrel {
namespace {

using Step = TVIntroSequence::Step;

// Short labels keep the expected timelines readable. The switch has no default, which lets a
// compiler point out a step added without a label; the final return covers values outside the
// enumeration.
std::string name(Step step)
{
    switch (step) {
    case Step::openBand:
        return "open";
    case Step::riseSun:
        return "sun";
    case Step::sweepLight:
        return "shine";
    case Step::showWordmark:
        return "text";
    case Step::openFull:
        return "full";
    case Step::stillFrame:
        return "still";
    }
    return "?";
}

// A clock moved by the test: timers fire when it passes their time.
class ManualClock {
public:
    // The scheduler hands back a function that cancels the timer by its id. Erasing an id that is
    // already gone does nothing, so cancelling after the timer has fired is harmless.
    TVIntroSequence::Scheduler scheduler()
    {
        return [this](double delay, std::function<void()> work) {
            int id = m_nextID++;
            m_timers.emplace(id, Timer { m_now + delay, std::move(work) });
            return [this, id] { m_timers.erase(id); };
        };
    }

    void advanceTo(double time)
    {
        for (;;) {
            // Timers due at the same time run in the order they were scheduled, by id. The light
            // and the wordmark both fall at 1.95, so the expected text depends on this.
            auto next = std::min_element(m_timers.begin(), m_timers.end(),
                [](const auto& a, const auto& b) { return a.second.due < b.second.due || (a.second.due == b.second.due && a.first < b.first); });
            if (next == m_timers.end() || next->second.due > time)
                break;
            m_now = next->second.due;
            // The work is moved out and its entry erased before it runs, because it may schedule
            // or cancel timers. Running it in place would let a cancellation destroy the function
            // being executed.
            auto work = std::move(next->second.work);
            m_timers.erase(next);
            work();
        }
        m_now = time;
    }

    double now() const { return m_now; }
    size_t pending() const { return m_timers.size(); }

private:
    struct Timer {
        double due;
        std::function<void()> work;
    };
    double m_now = 0;
    int m_nextID = 0;
    std::map<int, Timer> m_timers;
};

class TVIntroSequenceTest : public testing::Test {
protected:
    TVIntroSequence sequence {
        clock.scheduler(),
        [this](Step step, bool animated) {
            // "~" marks an animated step and "!" one applied without animation, followed by the
            // clock's time, as in "open~@0.25".
            std::ostringstream entry;
            entry << name(step) << (animated ? "~" : "!") << "@" << clock.now();
            log.push_back(entry.str());
        },
        [this] {
            ++dones;
            // std::to_string writes six decimals and the first four characters are kept, so 4 is
            // logged as "4.00" and 0.7 as "0.70".
            log.push_back("done@" + std::to_string(clock.now()).substr(0, 4));
        },
    };

    std::string joined() const
    {
        std::string text;
        for (const auto& entry : log)
            text += (text.empty() ? "" : " ") + entry;
        return text;
    }

    ManualClock clock;
    std::vector<std::string> log;
    int dones = 0;
};

TEST_F(TVIntroSequenceTest, theStepsComeAtTheirTimesAndTheSequenceEndsAtFourSeconds)
{
    sequence.start(false);
    EXPECT_EQ(joined(), "");
    // Stopping at 3.9 separates the last step, at 3.55, from the end at 4.
    clock.advanceTo(3.9);
    EXPECT_EQ(joined(), "open~@0.25 sun~@0.55 shine~@1.95 text~@1.95 full~@3.55");
    EXPECT_EQ(dones, 0);
    clock.advanceTo(10);
    EXPECT_EQ(log.back(), "done@4.00");
    EXPECT_EQ(dones, 1);
    EXPECT_TRUE(sequence.isFinished());
    EXPECT_EQ(clock.pending(), 0u);
}

TEST_F(TVIntroSequenceTest, reducedMotionShowsAStillFrameWithoutAnyAnimation)
{
    sequence.start(true);
    // The still frame is applied inside start() itself, before the clock moves.
    EXPECT_EQ(joined(), "still~@0");
    // No step is left, yet the sequence is not over: its end is still waiting for 0.70.
    EXPECT_EQ(sequence.remainingSteps(), 0u);
    clock.advanceTo(0.69);
    EXPECT_EQ(dones, 0);
    clock.advanceTo(10);
    EXPECT_EQ(joined(), "still~@0 done@0.70");
    EXPECT_EQ(dones, 1);
}

TEST_F(TVIntroSequenceTest, aSkipAppliesTheRestAtOnceAndEndsOnce)
{
    sequence.start(false);
    clock.advanceTo(1.0);
    sequence.skip();
    // The first two steps ran on time before the skip at 1.0. The other three follow in their
    // usual order, all at time 1 and without animation, and the end comes after them.
    EXPECT_EQ(joined(), "open~@0.25 sun~@0.55 shine!@1 text!@1 full!@1 done@1.00");
    // The skip also cancels the timers of the steps it applied; left alone, they would apply them
    // a second time.
    EXPECT_EQ(clock.pending(), 0u);
    // Neither a second skip nor the time that passes ends it again.
    sequence.skip();
    clock.advanceTo(10);
    EXPECT_EQ(dones, 1);
}

TEST_F(TVIntroSequenceTest, aSkipAfterTheEndChangesNothing)
{
    sequence.start(false);
    clock.advanceTo(10);
    auto before = joined();
    sequence.skip();
    // The whole log is compared, so neither a repeated step nor a second end could pass unnoticed.
    EXPECT_EQ(joined(), before);
    EXPECT_EQ(dones, 1);
}

TEST_F(TVIntroSequenceTest, aSkipBeforeTheStartEndsOnTheFinalPicture)
{
    sequence.skip();
    EXPECT_EQ(joined(), "open!@0 sun!@0 shine!@0 text!@0 full!@0 done@0.00");
    // A start after the skip must not bring a second end, even once all the usual times have
    // passed.
    sequence.start(false);
    clock.advanceTo(10);
    EXPECT_EQ(dones, 1);
}

TEST_F(TVIntroSequenceTest, aSkippedStillFrameEndsAtOnce)
{
    sequence.start(true);
    sequence.skip();
    // The still frame left no steps to apply, so the skip adds just the end, ahead of its time at
    // 0.70.
    EXPECT_EQ(joined(), "still~@0 done@0.00");
    clock.advanceTo(10);
    EXPECT_EQ(dones, 1);
}

TEST_F(TVIntroSequenceTest, theDoneActionMayEndTheSequenceItself)
{
    // `done` typically tears the intro (and this sequence) down.
    ManualClock ownClock;
    int ends = 0;
    std::unique_ptr<TVIntroSequence> owned;
    owned = std::make_unique<TVIntroSequence>(ownClock.scheduler(), [](Step, bool) {}, [&] {
        ++ends;
        // This deletes the sequence while it is still calling its done action, so the sequence
        // must not touch its own members after that call. For the same reason the reset is the
        // last statement here.
        owned.reset();
    });
    owned->start(false);
    ownClock.advanceTo(10);
    EXPECT_FALSE(owned);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(ownClock.pending(), 0u);
}

}
}
