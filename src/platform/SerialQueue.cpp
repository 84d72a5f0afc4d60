#include "platform/SerialQueue.h"

#include <glib.h>

#include <exception>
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
        try {
            work();
        } catch (...) {
            // Handed to the waiting caller, whose own code threw it.
            done.set_exception(std::current_exception());
            return;
        }
        done.set_value();
    });
    finished.get();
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
        // An exception must not end the worker thread (and with it the
        // program): the failed work is logged and the queue goes on.
        try {
            work();
        } catch (const std::exception& error) {
            g_warning("Work on the queue %s failed: %s", m_label.c_str(), error.what());
        } catch (...) {
            g_warning("Work on the queue %s failed.", m_label.c_str());
        }
    }
}

SerialQueue& SerialQueue::disk()
{
    // Never destroyed: writes queued at exit are drained by the quit path.
    static auto* queue = new SerialQueue("studio.quilm.disk");
    return *queue;
}

}
