#include "platform/SerialQueue.h"

#include <future>

namespace vantrel {

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label))
{
    m_worker = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void SerialQueue::submit(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void SerialQueue::submitAndWait(std::function<void()> work)
{
    if (std::this_thread::get_id() == m_worker.get_id()) {
        // Already on the queue: everything before us has run.
        work();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    submit([&work, &done] {
        work();
        done.set_value();
    });
    finished.wait();
}

void SerialQueue::drain()
{
    submitAndWait([] { });
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
            if (m_pending.empty())
                return; // Stopping and nothing left: pending work always runs first.
            work = std::move(m_pending.front());
            m_pending.pop_front();
        }
        work();
    }
}

SerialQueue& SerialQueue::disk()
{
    // Never destroyed: writes queued at exit are drained by the quit path.
    static auto* queue = new SerialQueue("studio.quilm.disk");
    return *queue;
}

}
