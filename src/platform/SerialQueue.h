// A serial queue: one worker thread that runs submitted work in order. The
// disk queue "studio.quilm.disk" and the journal queue are serial queues.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vantrel {

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return m_label; }

    // Queues `work` after everything submitted before it; returns at once.
    void submit(std::function<void()> work);

    // Queues `work` and waits until it has run (and so has all earlier work).
    void submitAndWait(std::function<void()> work);

    // Waits until everything submitted so far has run.
    void drain();

    // The one disk queue for every per-profile JSON write.
    static SerialQueue& disk();

private:
    void run();

    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_pending;
    bool m_stopping { false };
    std::thread m_worker;
};

}
