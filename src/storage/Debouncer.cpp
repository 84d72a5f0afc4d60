#include "storage/Debouncer.h"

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

Debouncer::Debouncer(double delay)
    : m_delay(delay)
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
    if (m_work)
        m_work->cancel();
    m_pendingAction = std::move(action);
    m_work = MainQueue::postAfter(m_delay, [this] {
        auto action = std::move(m_pendingAction);
        m_pendingAction = nullptr;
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
    action();
}

void Debouncer::cancel()
{
    if (m_work)
        m_work->cancel();
    m_pendingAction = nullptr;
}

bool Debouncer::hasPending() const
{
    return m_work && !m_work->hasRun() && !m_work->isCancelled() && m_pendingAction;
}

}
