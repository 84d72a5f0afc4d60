// The idle time and screen lock as the desktop's services tell them, each
// service standing in on a private bus, and the program's own count of
// input when no service answers; the watch polls only while it is held.
#include "DesktopIdleStandIn.h"
#include "TestSupport.h"
#include "TestWaits.h"

#include "platform/IdleMonitor.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace test;

[[nodiscard]] std::optional<IdleMonitor::Sample> sampleOf(IdleMonitor& monitor)
{
    std::optional<IdleMonitor::Sample> taken;
    monitor.sample([&](IdleMonitor::Sample sample) { taken = sample; });
    if (!runUntil([&] { return taken.has_value(); }))
        return std::nullopt;
    return taken;
}

TEST(IdleMonitorTest, readsTheIdleTimeAndTheLockFromWhicheverServiceTheDesktopHas)
{
    using Standin = DesktopIdleStandIn;
    struct Case {
        const char* what;
        unsigned services;
        // Whether the idle time and the lock come from a service.
        bool idleFromService;
        bool lockFromService;
    };
    const Case cases[] = {
        { "GNOME", Standin::mutter | Standin::gnomeScreenSaver, true, true },
        { "freedesktop screen saver", Standin::freedesktopScreenSaver, true, true },
        { "logind's lock only", Standin::login, false, true },
        { "nothing", 0, false, false },
    };
    for (const auto& example : cases) {
        Standin desktop(example.services);
        IdleMonitor monitor(desktop.connection(), desktop.connection());
        desktop.idleMilliseconds = 125000;
        desktop.locked = true;
        IdleMonitor::inputSeen();
        auto sample = sampleOf(monitor);
        ASSERT_TRUE(sample) << example.what;
        if (example.idleFromService) {
            EXPECT_DOUBLE_EQ(sample->idleSeconds, 125.0) << example.what;
        } else {
            // Counted from the input the shell reported just now.
            EXPECT_LT(sample->idleSeconds, 15.0) << example.what;
        }
        EXPECT_EQ(sample->locked, example.lockFromService) << example.what;
        EXPECT_EQ(IdleMonitor::stateName(sample->stateFor(60)), std::string(example.lockFromService ? "locked" : "active")) << example.what;

        desktop.locked = false;
        desktop.idleMilliseconds = 30000;
        sample = sampleOf(monitor);
        ASSERT_TRUE(sample) << example.what;
        EXPECT_FALSE(sample->locked) << example.what;
        if (example.idleFromService) {
            EXPECT_STREQ(IdleMonitor::stateName(sample->stateFor(15)), "idle") << example.what;
            EXPECT_STREQ(IdleMonitor::stateName(sample->stateFor(60)), "active") << example.what;
        }
    }
}

TEST(IdleMonitorTest, pollsOnlyWhileWatched)
{
    DesktopIdleStandIn desktop(DesktopIdleStandIn::mutter | DesktopIdleStandIn::gnomeScreenSaver);
    IdleMonitor monitor(desktop.connection(), desktop.connection(), 1);
    std::vector<IdleMonitor::Sample> seen;
    monitor.sampled().connect([&](const IdleMonitor::Sample& sample) { seen.push_back(sample); });
    EXPECT_FALSE(monitor.watching());

    auto first = monitor.watch();
    auto second = monitor.watch();
    EXPECT_TRUE(monitor.watching());
    desktop.idleMilliseconds = 90000;
    ASSERT_TRUE(runUntil([&] { return !seen.empty() && seen.back().idleSeconds == 90.0; }));
    desktop.locked = true;
    ASSERT_TRUE(runUntil([&] { return seen.back().locked; }));

    first.reset();
    EXPECT_TRUE(monitor.watching());
    second.reset();
    EXPECT_FALSE(monitor.watching());
    // Once the last watch is let go, nobody asks the desktop any more.
    ASSERT_TRUE(runPast(0.3));
    unsigned asked = desktop.questions;
    ASSERT_TRUE(runPast(1.5));
    EXPECT_LE(desktop.questions, asked + 2);
    size_t heard = seen.size();
    ASSERT_TRUE(runPast(1.5));
    EXPECT_EQ(seen.size(), heard);
}

}
}
