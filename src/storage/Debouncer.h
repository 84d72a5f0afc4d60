// Runs the last of a burst of scheduled actions once, `delay` seconds after
// the last call, on the main queue, and never later than `maxWait` seconds
// after the first call of the burst: steady use (a visit every few seconds)
// would otherwise keep a store's changes off the disk for as long as it
// lasts. Owned by one store.
#pragma once

#include "platform/MainQueue.h"

#include <chrono>
#include <functional>
#include <optional>

namespace vantrel {

class Debouncer {
public:
    // The longest a change waits for a quiet spell, whatever the store.
    static constexpr double defaultMaxWait = 10;

    explicit Debouncer(double delay, double maxWait = defaultMaxWait);
    ~Debouncer();

    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    double delay() const { return m_delay; }
    double maxWait() const { return m_maxWait; }

    // Cancels the pending action (if it has not run) and schedules this one,
    // `delay` from now but no later than `maxWait` after the first call
    // since the last run.
    void schedule(std::function<void()> action);

    // Runs the pending action now, if there is one (the quit path).
    void flush();
    // Drops the pending action without running it.
    void cancel();
    bool hasPending() const;

    // The factory reset: drops the pending action of every debouncer and
    // makes every later schedule() do nothing for the rest of the process.
    static void stopAll();
    static bool stopped();

private:
    double m_delay;
    double m_maxWait;
    std::optional<MainQueueWork> m_work;
    // When the oldest change of the pending burst was scheduled.
    std::optional<std::chrono::steady_clock::time_point> m_burstStart;
    std::function<void()> m_pendingAction;
};

}
