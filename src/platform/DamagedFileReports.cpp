#include "platform/DamagedFileReports.h"

#include "platform/MainQueue.h"

#include <memory>
#include <mutex>

namespace vantrel::DamagedFileReports {

namespace {

struct State {
    std::mutex lock;
    std::vector<DamagedFileReport> waiting;
    // Shared so a delivery already posted still finds the listener it was
    // posted for, or none when listening stopped in between.
    std::shared_ptr<std::function<void(const DamagedFileReport&)>> listener;
};

State& state()
{
    static auto* shared = new State;
    return *shared;
}

// Posts the waiting reports to the listener; the caller holds the lock.
void deliverWaiting(State& reports)
{
    if (!reports.listener || reports.waiting.empty())
        return;
    MainQueue::post([listener = std::weak_ptr(reports.listener)] {
        std::vector<DamagedFileReport> taken;
        {
            auto& reports = state();
            std::lock_guard guard(reports.lock);
            // Listening stopped or changed: the reports wait for the next one.
            if (listener.expired() || listener.lock() != reports.listener)
                return;
            taken.swap(reports.waiting);
        }
        auto current = listener.lock();
        for (const auto& report : taken) {
            // A listener's fault must not end the main loop.
            try {
                (*current)(report);
            } catch (...) {
            }
        }
    });
}

}

void add(DamagedFileReport report)
{
    auto& reports = state();
    std::lock_guard guard(reports.lock);
    if (reports.waiting.size() >= maximumWaiting)
        return;
    reports.waiting.push_back(std::move(report));
    // One delivery per batch: a second report finds the first still waiting.
    if (reports.waiting.size() == 1)
        deliverWaiting(reports);
}

void listen(std::function<void(const DamagedFileReport&)> listener)
{
    auto& reports = state();
    std::lock_guard guard(reports.lock);
    reports.listener = listener ? std::make_shared<std::function<void(const DamagedFileReport&)>>(std::move(listener)) : nullptr;
    deliverWaiting(reports);
}

std::vector<DamagedFileReport> takeWaiting()
{
    auto& reports = state();
    std::lock_guard guard(reports.lock);
    std::vector<DamagedFileReport> taken;
    taken.swap(reports.waiting);
    return taken;
}

}
