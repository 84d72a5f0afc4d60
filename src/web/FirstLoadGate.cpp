/*
 * Keeps a set of named holders and a queue of page loads; the gate is open exactly while no holder
 * is left. A holder goes away through release() or its own timer, and both then call openIfFree(),
 * which runs the queue in arrival order once the last one is gone.
 */
#include "web/FirstLoadGate.h"

#include "platform/MainQueue.h"

#include <glib.h>

#include <chrono>
#include <map>
#include <vector>

namespace vantrel::FirstLoadGate {

namespace {

struct Gate {
    std::map<std::string, MainQueueWork> holders;
    std::vector<std::function<void()>> waiting;
    std::chrono::steady_clock::time_point closedAt;
};

Gate& gate()
{
    static Gate shared;
    return shared;
}

void openIfFree()
{
    auto& state = gate();
    if (!state.holders.empty() || state.waiting.empty())
        return;
    auto waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - state.closedAt).count();
    g_debug("The first page loads waited %.0f ms for the rule lists.", waited);
    // Emptied before the loads run, so a load that closes the gate and queues another adds to a
    // fresh vector, not the one being looped over.
    auto waiting = std::move(state.waiting);
    state.waiting.clear();
    for (auto& load : waiting) {
        try {
            load();
        } catch (const std::exception& error) {
            g_warning("A held page load failed: %s", error.what());
        }
    }
}

}

void hold(const std::string& holder, double bound)
{
    auto& state = gate();
    if (state.holders.empty())
        state.closedAt = std::chrono::steady_clock::now();
    // Holding again under the same name restarts the time limit; left running, the earlier timer
    // would end the new hold too soon.
    if (auto found = state.holders.find(holder); found != state.holders.end())
        found->second.cancel();
    state.holders[holder] = MainQueue::postAfter(bound, [holder] {
        auto& state = gate();
        if (state.holders.erase(holder))
            g_warning("The page loads stopped waiting for \"%s\" after its time ran out.", holder.c_str());
        openIfFree();
    });
}

void release(const std::string& holder)
{
    auto& state = gate();
    auto found = state.holders.find(holder);
    if (found == state.holders.end())
        return;
    found->second.cancel();
    state.holders.erase(found);
    openIfFree();
}

bool isOpen()
{
    return gate().holders.empty();
}

void whenOpen(std::function<void()> load)
{
    if (isOpen())
        return load();
    gate().waiting.push_back(std::move(load));
}

}
