#include "platform/StartupTrace.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

namespace vantrel::StartupTrace {

namespace {

double secondsOf(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The process's start on the boot clock, from /proc (in clock ticks, so
// within 10 ms); the first mark when that cannot be read.
double processStart()
{
    if (FILE* stat = std::fopen("/proc/self/stat", "r")) {
        char text[1024] = {};
        size_t length = std::fread(text, 1, sizeof text - 1, stat);
        std::fclose(stat);
        text[length] = '\0';
        // Field 22, counted after the command name's closing parenthesis.
        if (const char* field = std::strrchr(text, ')')) {
            unsigned long long ticks = 0;
            int index = 2;
            for (const char* cursor = field + 1; *cursor; ++cursor) {
                if (*cursor != ' ')
                    continue;
                if (++index == 22) {
                    ticks = std::strtoull(cursor + 1, nullptr, 10);
                    break;
                }
            }
            long perSecond = sysconf(_SC_CLK_TCK);
            if (ticks > 0 && perSecond > 0)
                return static_cast<double>(ticks) / static_cast<double>(perSecond);
        }
    }
    return secondsOf(CLOCK_BOOTTIME);
}

struct State {
    bool enabled = false;
    double origin = 0;
    std::mutex lock;
    std::set<std::string, std::less<>> seen;
};

State& state()
{
    static State* shared = [] {
        auto* made = new State;
        const char* value = std::getenv("VANTREL_STARTUP_TRACE");
        made->enabled = value && *value && std::strcmp(value, "0") != 0;
        if (made->enabled)
            made->origin = processStart();
        return made;
    }();
    return *shared;
}

}

bool enabled()
{
    return state().enabled;
}

void mark(std::string_view step)
{
    auto& trace = state();
    if (!trace.enabled)
        return;
    double elapsed = (secondsOf(CLOCK_BOOTTIME) - trace.origin) * 1000.0;
    std::fprintf(stderr, "vantrel-startup %8.1f %.*s\n", elapsed, static_cast<int>(step.size()), step.data());
    std::fflush(stderr);
}

void markOnce(std::string_view step)
{
    auto& trace = state();
    if (!trace.enabled)
        return;
    {
        std::lock_guard guard(trace.lock);
        if (!trace.seen.emplace(step).second)
            return;
    }
    mark(step);
}

void watchMainLoop()
{
    auto& trace = state();
    if (!trace.enabled)
        return;
    static bool watching = false;
    if (watching)
        return;
    watching = true;
    // A 5 ms timer of high priority: it runs as soon as the loop turns, so
    // its lateness is the time the loop was held by one piece of work. The
    // thread's processor time over the same span tells work from waiting
    // (on the disk, a lock, or a processor another process holds).
    static constexpr unsigned period = 5;
    static constexpr double reported = 50;
    static double last = secondsOf(CLOCK_MONOTONIC);
    static double lastWorked = secondsOf(CLOCK_THREAD_CPUTIME_ID);
    g_timeout_add_full(G_PRIORITY_HIGH, period, [](gpointer) -> gboolean {
        double now = secondsOf(CLOCK_MONOTONIC);
        double worked = secondsOf(CLOCK_THREAD_CPUTIME_ID);
        double held = (now - last) * 1000.0 - period;
        double working = (worked - lastWorked) * 1000.0;
        last = now;
        lastWorked = worked;
        if (held >= reported) {
            double elapsed = (secondsOf(CLOCK_BOOTTIME) - state().origin) * 1000.0;
            std::fprintf(stderr, "vantrel-stall %8.1f %.1f %.1f\n", elapsed, held, std::min(working, held));
            std::fflush(stderr);
        }
        return G_SOURCE_CONTINUE;
    }, nullptr, nullptr);
}

}
