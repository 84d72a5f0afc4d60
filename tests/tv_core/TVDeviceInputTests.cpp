// Game controllers and screens as the TV mode reads them: the stick's dead
// zone and directions, its repeat rhythm on a clock of the test's own, the
// button and d-pad table, and the screen offers (by policy, once per name,
// never while the mode is open).
#include "TestSupport.h"

#include "tv/TVControllerInput.h"
#include "tv/TVScreenWatch.h"
#include "tv/TVStick.h"

#include <linux/input-event-codes.h>

#include <gtest/gtest.h>
#include <sigc++/signal.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

// Repeating timers on a clock that moves only when the test says so.
class ManualClock {
public:
    // The function returned here hands back the timer's connection, and disconnecting that is how
    // a caller stops a timer. Stopped timers stay in the list and are passed over by their
    // connection state. The function keeps a pointer to this clock, so the clock has to outlive
    // whatever holds it.
    TVStick::StartRepeating starter()
    {
        return [this](double interval, std::function<void()> tick) {
            auto signal = std::make_shared<sigc::signal<void()>>();
            sigc::connection connection = signal->connect(std::move(tick));
            // The first tick comes one full interval after the start, not at once: a 0.22 timer
            // started at 0.3 is due at 0.52.
            m_timers.push_back({ interval, m_now + interval, signal, connection });
            return connection;
        };
    }

    // Fires every timer due up to `time`, in order.
    void advanceTo(double time)
    {
        // The earliest timer is looked up again after each tick, since a tick may start or stop
        // timers. With one 0.22 timer started at 0, advancing to 0.5 fires it at 0.22 and 0.44 and
        // leaves it due at 0.66.
        while (true) {
            Timer* next = nullptr;
            for (auto& timer : m_timers) {
                // The small margin absorbs the rounding of repeated additions, so a timer due
                // exactly at `time` still fires. The strict comparison lets the timer started
                // first win a tie.
                if (timer.connection.connected() && timer.due <= time + 1e-9 && (!next || timer.due < next->due))
                    next = &timer;
            }
            if (!next)
                break;
            // The clock stands at the due time while the tick runs, so a tick that reads now()
            // records when it was due rather than where the advance ends.
            m_now = next->due;
            // The timer is moved on before its tick runs. A tick that starts another timer can
            // make the vector reallocate, after which `next` would dangle.
            next->due += next->interval;
            // This copy keeps the signal reachable during the emission without going through
            // `next`.
            auto signal = next->signal;
            signal->emit();
        }
        m_now = time;
    }

    double now() const { return m_now; }
    size_t liveTimers() const
    {
        // Entries are not erased when a timer stops, so the size of the list would count stopped
        // timers too.
        size_t count = 0;
        for (const auto& timer : m_timers)
            count += timer.connection.connected() ? 1 : 0;
        return count;
    }

private:
    struct Timer {
        double interval;
        double due;
        std::shared_ptr<sigc::signal<void()>> signal;
        sigc::connection connection;
    };
    double m_now { 0 };
    std::vector<Timer> m_timers;
};

struct Sent {
    double time;
    TVCommand command;
};

// The dead zone applies to the larger axis and not to the length of the push: (0.54, -0.54) is
// about 0.76 long and still gives nothing. The limit belongs to the active range, as 0.55 gives a
// direction. A NaN on one axis silences the stick even with 0.9 on the other.
TEST(TVStick, positionsGiveTheDirectionOfTheLargerAxisOutsideTheDeadZone)
{
    struct Case {
        double x, y;
        std::optional<TVCommand> expected;
    };
    const Case cases[] = {
        { 0.5, 0.5, std::nullopt },
        { 0.0, 0.0, std::nullopt },
        { 0.54, -0.54, std::nullopt },
        { 0.6, -0.6, TVCommand::down }, // a tie goes to the vertical axis
        { -0.7, 0.2, TVCommand::left },
        { 0.9, -0.1, TVCommand::right },
        { 0.1, 0.8, TVCommand::up },
        { 0.55, 0.0, TVCommand::right },
        { 0.0, -0.55, TVCommand::down },
        { std::nan(""), 0.9, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TVStick::direction(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST(TVStick, aHeldDirectionRepeatsEveryTwentyTwoHundredthsUntilCentred)
{
    ManualClock clock;
    std::vector<Sent> sent;
    TVStick stick([&](TVCommand command) { sent.push_back({ clock.now(), command }); }, clock.starter());

    // Leaving the dead zone sends the first command at once, at time 0; the timer supplies the
    // later ones.
    stick.moved(0, 1);
    clock.advanceTo(0.5);
    stick.moved(0.1, 0.9); // still up: the rhythm goes on
    clock.advanceTo(1.0);
    // Centring at 1.0 comes before the tick due at 1.1, so the fifth command, at 0.88, is the
    // last.
    stick.moved(0, 0);
    clock.advanceTo(3.0);

    const double expected[] = { 0, 0.22, 0.44, 0.66, 0.88 };
    ASSERT_EQ(sent.size(), std::size(expected));
    for (size_t index = 0; index < sent.size(); ++index) {
        EXPECT_NEAR(sent[index].time, expected[index], 1e-6);
        EXPECT_EQ(sent[index].command, TVCommand::up);
    }
    EXPECT_EQ(clock.liveTimers(), 0u);
}

// Right is sent at 0 and 0.22. The turn at 0.3 sends left immediately and drops the old tick due
// at 0.44, so the next command comes at 0.52.
TEST(TVStick, turningRestartsTheRhythmAtOnceWithTheNewDirection)
{
    ManualClock clock;
    std::vector<Sent> sent;
    TVStick stick([&](TVCommand command) { sent.push_back({ clock.now(), command }); }, clock.starter());

    stick.moved(1, 0);
    clock.advanceTo(0.3);
    stick.moved(-1, 0);
    clock.advanceTo(0.6);

    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].command, TVCommand::right);
    EXPECT_NEAR(sent[1].time, 0.22, 1e-6);
    EXPECT_EQ(sent[2].command, TVCommand::left);
    EXPECT_NEAR(sent[2].time, 0.3, 1e-6);
    EXPECT_EQ(sent[3].command, TVCommand::left);
    EXPECT_NEAR(sent[3].time, 0.52, 1e-6);
    // The stick is still held left, so its timer runs on; a count of 2 would mean that the timer
    // for right had survived the turn.
    EXPECT_EQ(clock.liveTimers(), 1u);
}

TEST(TVControllerInput, buttonsHatsAndTheLeftStickMapToCommands)
{
    struct Case {
        uint16_t button;
        std::optional<TVCommand> expected;
    };
    const Case buttons[] = {
        { BTN_SOUTH, TVCommand::select },
        { BTN_EAST, TVCommand::back },
        { BTN_NORTH, TVCommand::assistant },
        { BTN_WEST, TVCommand::playPause },
        { BTN_START, TVCommand::playPause },
        { BTN_DPAD_UP, TVCommand::up },
        { BTN_DPAD_DOWN, TVCommand::down },
        { BTN_DPAD_LEFT, TVCommand::left },
        { BTN_DPAD_RIGHT, TVCommand::right },
        { BTN_SELECT, std::nullopt },
        { BTN_TL, std::nullopt },
        { BTN_TR2, std::nullopt },
        { BTN_THUMBR, std::nullopt },
        { BTN_MODE, std::nullopt },
    };
    for (const auto& c : buttons)
        EXPECT_EQ(TVControllerInput::commandForButton(c.button), c.expected) << c.button;

    EXPECT_EQ(TVControllerInput::commandForHat(ABS_HAT0X, -1), TVCommand::left);
    EXPECT_EQ(TVControllerInput::commandForHat(ABS_HAT0X, 1), TVCommand::right);
    EXPECT_EQ(TVControllerInput::commandForHat(ABS_HAT0Y, -1), TVCommand::up);
    EXPECT_EQ(TVControllerInput::commandForHat(ABS_HAT0Y, 1), TVCommand::down);
    // A hat reports 0 when it is released, which must not count as a press.
    EXPECT_EQ(TVControllerInput::commandForHat(ABS_HAT0Y, 0), std::nullopt);
    EXPECT_EQ(TVControllerInput::commandForHat(ABS_HAT1X, 1), std::nullopt);

    // The devices count y downwards: pushing the stick forward is up. The
    // right stick's axes move nothing.
    ManualClock clock;
    std::vector<TVCommand> sent;
    // This clock is not advanced, so no repeat can mix with the commands counted below.
    TVControllerInput input([&](TVCommand command) { sent.push_back(command); }, clock.starter());
    input.axisMoved(ABS_RX, 1.0);
    input.axisMoved(ABS_RY, -1.0);
    EXPECT_TRUE(sent.empty());
    input.axisMoved(ABS_Y, -0.8);
    // Y returns inside the dead zone before X moves, so the two pushes are separate and give one
    // command each.
    input.axisMoved(ABS_Y, -0.1);
    input.axisMoved(ABS_X, 0.9);
    input.axisMoved(ABS_X, 0.0);
    input.buttonPressed(BTN_SOUTH);
    input.hatMoved(ABS_HAT0Y, 1);
    input.hatMoved(ABS_HAT0Y, 0);
    EXPECT_EQ(sent, (std::vector<TVCommand> { TVCommand::up, TVCommand::right, TVCommand::select, TVCommand::down }));
}

// The order of the list is kept, because the expected results name a screen by its index in it.
std::vector<TVScreen> screens(std::initializer_list<std::pair<const char*, bool>> list)
{
    std::vector<TVScreen> result;
    for (const auto& [name, isMain] : list)
        result.push_back({ name, isMain });
    return result;
}

// The number given at construction is the count of screens already known, so going from 1 to 2 is
// what triggers the offer. The index 1 in the action is the position of "Salon TV".
TEST(TVScreenWatch, askOffersEachScreenNameOnceAndNeverWhileTheModeIsOpen)
{
    TVScreenWatch watch(1);
    auto one = screens({ { "Laptop", true } });
    auto two = screens({ { "Laptop", true }, { "Salon TV", false } });
    using Kind = TVScreenAction::Kind;

    EXPECT_EQ(watch.screensChanged(two, false, TVPolicy::ask), (TVScreenAction { Kind::offer, 1 }));
    // Unplugged and plugged again in the same run: nothing more.
    EXPECT_EQ(watch.screensChanged(one, false, TVPolicy::ask), std::nullopt);
    // The count went back to 1, so this is a growth again; it is the remembered name that holds
    // the offer back.
    EXPECT_EQ(watch.screensChanged(two, false, TVPolicy::ask), std::nullopt);

    // While the mode is open nothing is offered, and the count still
    // follows, so closing the mode later offers nothing for that screen.
    TVScreenWatch open(1);
    auto projector = screens({ { "Laptop", true }, { "Projecteur", false } });
    EXPECT_EQ(open.screensChanged(projector, true, TVPolicy::ask), std::nullopt);
    EXPECT_EQ(open.screenCount(), 2u);
    // The count already reached 2 while the mode was open, so this call sees no growth. The name
    // was not recorded as asked, as the next check shows.
    EXPECT_EQ(open.screensChanged(projector, false, TVPolicy::ask), std::nullopt);
    EXPECT_TRUE(open.asked().empty());

    // A new run offers the same screen again.
    TVScreenWatch nextRun(1);
    // The names already offered belong to one watch object, so a new one starts without them.
    EXPECT_EQ(nextRun.screensChanged(two, false, TVPolicy::ask), (TVScreenAction { Kind::offer, 1 }));
}

TEST(TVScreenWatch, policiesAndTheChoiceOfTheAddedScreen)
{
    using Kind = TVScreenAction::Kind;
    auto three = screens({ { "A", false }, { "Main", true }, { "C", false } });
    auto mainLast = screens({ { "A", false }, { "B", false }, { "Main", true } });

    TVScreenWatch always(1);
    // The same growth gives `open` instead of `offer` under this policy, with the same choice of
    // screen.
    EXPECT_EQ(always.screensChanged(three, false, TVPolicy::always), (TVScreenAction { Kind::open, 2 }));
    TVScreenWatch never(1);
    EXPECT_EQ(never.screensChanged(three, false, TVPolicy::never), std::nullopt);
    EXPECT_EQ(never.screenCount(), 3u);

    // The choice is the last screen that is not the main one: index 1 here, although the main
    // screen comes last. A main screen alone is chosen itself, and an empty list gives no choice.
    EXPECT_EQ(TVScreenWatch::chosenScreen(mainLast), 1u);
    EXPECT_EQ(TVScreenWatch::chosenScreen(screens({ { "Main", true } })), 0u);
    EXPECT_EQ(TVScreenWatch::chosenScreen(screens({ { "A", false }, { "B", false } })), 1u);
    EXPECT_EQ(TVScreenWatch::chosenScreen({}), std::nullopt);

    // A change that adds nothing, or removes a screen, only moves the count.
    TVScreenWatch same(3);
    // Three screens against a known count of 3 is no growth, so even the `always` policy does
    // nothing.
    EXPECT_EQ(same.screensChanged(three, false, TVPolicy::always), std::nullopt);
    EXPECT_EQ(same.screensChanged(screens({ { "Main", true } }), false, TVPolicy::always), std::nullopt);
    EXPECT_EQ(same.screenCount(), 1u);
}

}
}
