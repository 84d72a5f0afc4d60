/*
 * Copies of a token share one State. onCancel queues actions there until cancel takes the list and
 * runs it. follow registers such an action on the parent, so cancellation travels down to the
 * child.
 */
#include "platform/Cancellation.h"

#include <utility>
#include <vector>

namespace vantrel {

struct Cancellation::State {
    bool cancelled { false };
    size_t nextID { 1 };
    std::vector<std::pair<size_t, std::function<void()>>> actions;
};

Cancellation::Cancellation()
    : m_state(std::make_shared<State>())
{
}

void Cancellation::cancel()
{
    if (m_state->cancelled)
        return;
    // Set before the actions run, so a nested cancel returns and a late onCancel runs its action
    // at once.
    m_state->cancelled = true;
    // An action may register or remove others while running: take them all.
    auto actions = std::exchange(m_state->actions, {});
    for (auto& [id, action] : actions)
        action();
}

bool Cancellation::isCancelled() const
{
    return m_state->cancelled;
}

size_t Cancellation::onCancel(std::function<void()> action)
{
    if (m_state->cancelled) {
        action();
        return 0;
    }
    // Numbers start at 1, leaving 0 to mean the action already ran.
    size_t id = m_state->nextID++;
    m_state->actions.emplace_back(id, std::move(action));
    return id;
}

void Cancellation::removeAction(size_t id)
{
    std::erase_if(m_state->actions, [id](const auto& entry) { return entry.first == id; });
}

void Cancellation::follow(const Cancellation& parent)
{
    // The parent holds the child weakly: a finished child is not kept alive.
    std::weak_ptr<State> child = m_state;
    // onCancel is not const; the copy reaches the same state.
    Cancellation parentCopy = parent;
    parentCopy.onCancel([child] {
        if (auto state = child.lock()) {
            Cancellation token;
            token.m_state = state;
            token.cancel();
        }
    });
}

}
