/*
 * Keeps unawaited tasks in a list until they end, and builds pauses from a delayed callback on the
 * main loop.
 */
#include "agents/AgentTask.h"

namespace vantrel {

void TaskGroup::start(Task<void> task)
{
    auto tasks = m_tasks;
    // Listed, and given its end hook, before the first resume: a task that never waits ends inside
    // `resume()` and erases its own entry there.
    tasks->push_back(std::move(task));
    auto position = std::prev(tasks->end());
    std::weak_ptr<std::list<Task<void>>> weak = tasks;
    position->handle().promise().onFinished = [weak, position] {
        if (auto list = weak.lock())
            list->erase(position);
    };
    position->handle().resume();
}

// Gives true when the time ran out, false when `token` ended it.
CallbackWait<bool> pause(double seconds, std::optional<Cancellation> token)
{
    return CallbackWait<bool>(
        [seconds](CallbackWait<bool>::Deliver deliver) -> std::optional<Cancellation> {
            auto work = MainQueue::postAfter(seconds, [deliver] { deliver(true); });
            Cancellation stopper;
            stopper.onCancel([work]() mutable { work.cancel(); });
            return stopper;
        },
        std::move(token), [] { return false; });
}

Task<void> sleepFor(double seconds, std::optional<Cancellation> token)
{
    auto wait = pause(seconds, std::move(token));
    co_await wait;
}

}
