#include "storage/Debouncer.h"

#include <algorithm>
#include <set>

namespace vantrel {

namespace {

// Every live debouncer, for stopAll (main thread only, like the debouncers).
std::set<Debouncer*>& liveDebouncers()
{
    static auto* debouncers = new std::set<Debouncer*>;
    return *debouncers;
}

bool stoppedForGood = false;

}

Debouncer::Debouncer(double delay, double maxWait)
    : m_delay(delay)
    , m_maxWait(std::max(maxWait, delay))
{
    liveDebouncers().insert(this);
}

Debouncer::~Debouncer()
{
    liveDebouncers().erase(this);
    if (m_work)
        m_work->cancel();
}

void Debouncer::stopAll()
{
    stoppedForGood = true;
    for (auto* debouncer : liveDebouncers())
        debouncer->cancel();
}

bool Debouncer::stopped()
{
    return stoppedForGood;
}

void Debouncer::schedule(std::function<void()> action)
{
    if (stoppedForGood)
        return;
    // Asked before the pending work is cancelled: a burst goes on while
    // its action waits.
    auto now = std::chrono::steady_clock::now();
    if (!hasPending() || !m_burstStart)
        m_burstStart = now;
    if (m_work)
        m_work->cancel();
    m_pendingAction = std::move(action);
    // The quiet spell is cut short once the oldest change has waited the
    // longest it may.
    double waited = std::chrono::duration<double>(now - *m_burstStart).count();
    double delay = std::clamp(m_maxWait - waited, 0.0, m_delay);
    m_work = MainQueue::postAfter(delay, [this] {
        auto action = std::move(m_pendingAction);
        m_pendingAction = nullptr;
        m_burstStart.reset();
        if (action)
            action();
    });
}

void Debouncer::flush()
{
    if (!hasPending())
        return;
    m_work->cancel();
    auto action = std::move(m_pendingAction);
    m_pendingAction = nullptr;
    m_burstStart.reset();
    action();
}

void Debouncer::cancel()
{
    if (m_work)
        m_work->cancel();
    m_pendingAction = nullptr;
    m_burstStart.reset();
}

bool Debouncer::hasPending() const
{
    return m_work && !m_work->hasRun() && !m_work->isCancelled() && m_pendingAction;
}

}
