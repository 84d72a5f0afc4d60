// Runs the last of a burst of scheduled actions once, `delay` seconds after
// the last call, on the main queue. Owned by one store.
#pragma once

#include "platform/MainQueue.h"

#include <functional>
#include <optional>

namespace vantrel {

class Debouncer {
public:
    explicit Debouncer(double delay);
    ~Debouncer();

    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    double delay() const { return m_delay; }

    // Cancels the pending action (if it has not run) and schedules this one.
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
    std::optional<MainQueueWork> m_work;
    std::function<void()> m_pendingAction;
};

}
