#include "storage/Debouncer.h"

namespace vantrel {

Debouncer::Debouncer(double delay)
    : m_delay(delay)
{
}

Debouncer::~Debouncer()
{
    if (m_work)
        m_work->cancel();
}

void Debouncer::schedule(std::function<void()> action)
{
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
