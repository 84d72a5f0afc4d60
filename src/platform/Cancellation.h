// A cancellation token shared by the one who may stop a piece of work and the
// work itself: copies share one state. Cancelling runs the registered actions
// once, in registration order. Main thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace vantrel {

class Cancellation {
public:
    // A new token, not cancelled.
    Cancellation();

    void cancel();
    bool isCancelled() const;

    // Runs `action` when the token is cancelled, or at once when it already
    // is. The returned number removes the action again.
    size_t onCancel(std::function<void()> action);
    void removeAction(size_t id);

    // Cancelling `parent` cancels this token too (not the other way round).
    void follow(const Cancellation& parent);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}
