// The program's main queue: work posted here runs on the GLib main context of
// the main thread. Safe to post from any thread; the work itself always runs
// on the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace vantrel {

// A scheduled piece of work that can be cancelled before it runs. Dropping
// the handle does not cancel; call cancel() for that.
class MainQueueWork {
public:
    void cancel();
    bool isCancelled() const;
    bool hasRun() const;

    struct State;

private:
    friend class MainQueue;
    std::shared_ptr<State> m_state;
};

class MainQueue {
public:
    // Runs `work` on the next turn of the main loop.
    static void post(std::function<void()> work);

    // Runs `work` once after `delaySeconds`, measured on the monotonic clock.
    static MainQueueWork postAfter(double delaySeconds, std::function<void()> work);

    // Runs `work` every `intervalSeconds` until the returned handle is cancelled.
    static MainQueueWork repeating(double intervalSeconds, std::function<void()> work);

    // Runs the main context until `done` returns true or `timeoutSeconds`
    // pass. Returns whether `done` became true. Used by tests and by the
    // quit path, never by stores.
    static bool runUntil(const std::function<bool()>& done, double timeoutSeconds);

    // Runs the main context for about `seconds`.
    static void runFor(double seconds);

    static bool isMainThread();
};

}
