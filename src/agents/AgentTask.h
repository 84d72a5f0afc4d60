// The agents' work as C++ coroutines on the main loop: a run reads top to
// bottom and suspends where it waits (a model call, a page script, a pause).
// A Task is lazy and owns its frame; awaiting it starts it and resumes the
// awaiting coroutine when it ends. A TaskGroup starts tasks that nobody
// awaits and destroys the frames that are still waiting when it dies, so a
// late callback never reaches a coroutine that is gone. Every waiting point
// resumes on a fresh turn of the main loop, never inside the callback that
// ended the wait. Main thread only; nothing here throws.
#pragma once

#include "platform/Cancellation.h"
#include "platform/MainQueue.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>

namespace vantrel {

template<typename T>
class Task;

namespace detail {

struct TaskPromiseBase {
    std::coroutine_handle<> continuation;
    // Set on the tasks of a TaskGroup: runs once the task has ended.
    std::function<void()> onFinished;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template<typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept
        {
            auto& promise = handle.promise();
            if (promise.continuation)
                return promise.continuation;
            // The group may destroy this frame from here: nothing of the
            // frame is touched afterwards.
            if (auto finished = std::move(promise.onFinished))
                finished();
            return std::noop_coroutine();
        }
        void await_resume() noexcept { }
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { std::terminate(); }
};

}

template<typename T>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::TaskPromiseBase {
        std::optional<T> value;
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        template<typename Value>
        void return_value(Value&& result)
        {
            value.emplace(std::forward<Value>(result));
        }
    };

    Task(Task&& other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {
    }
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    ~Task() { reset(); }

    auto operator co_await() && noexcept
    {
        struct Awaiter {
            std::coroutine_handle<promise_type> handle;
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
            {
                handle.promise().continuation = awaiting;
                return handle;
            }
            T await_resume() { return std::move(*handle.promise().value); }
        };
        return Awaiter { m_handle };
    }

    std::coroutine_handle<promise_type> handle() const { return m_handle; }

private:
    explicit Task(std::coroutine_handle<promise_type> handle)
        : m_handle(handle)
    {
    }
    void reset()
    {
        if (m_handle)
            std::exchange(m_handle, {}).destroy();
    }
    std::coroutine_handle<promise_type> m_handle;
};

template<>
class [[nodiscard]] Task<void> {
public:
    struct promise_type : detail::TaskPromiseBase {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        void return_void() { }
    };

    Task(Task&& other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {
    }
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    ~Task() { reset(); }

    auto operator co_await() && noexcept
    {
        struct Awaiter {
            std::coroutine_handle<promise_type> handle;
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
            {
                handle.promise().continuation = awaiting;
                return handle;
            }
            void await_resume() noexcept { }
        };
        return Awaiter { m_handle };
    }

    std::coroutine_handle<promise_type> handle() const { return m_handle; }

private:
    explicit Task(std::coroutine_handle<promise_type> handle)
        : m_handle(handle)
    {
    }
    void reset()
    {
        if (m_handle)
            std::exchange(m_handle, {}).destroy();
    }
    std::coroutine_handle<promise_type> m_handle;
};

// Owns the tasks nobody awaits. A finished task's frame goes at once; the
// frames still waiting go with the group.
class TaskGroup {
public:
    TaskGroup() = default;
    ~TaskGroup() = default;
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Starts `task` now; it runs until its first wait before this returns.
    void start(Task<void> task);

    // How many tasks have not ended.
    size_t size() const { return m_tasks->size(); }

private:
    std::shared_ptr<std::list<Task<void>>> m_tasks { std::make_shared<std::list<Task<void>>>() };
};

// The meeting point of one wait: the callback that ends it leaves the result
// here and resumes the waiting coroutine on the next turn of the main loop.
// The callback holds it weakly, so a wait whose coroutine was destroyed
// ignores its late result.
template<typename Result>
struct WaitSlot {
    std::coroutine_handle<> waiting;
    std::optional<Result> result;

    static void deliver(const std::weak_ptr<WaitSlot>& weak, Result value)
    {
        auto slot = weak.lock();
        if (!slot || slot->result)
            return;
        slot->result.emplace(std::move(value));
        if (!slot->waiting)
            return;
        MainQueue::post([weak] {
            auto slot = weak.lock();
            if (!slot || !slot->waiting)
                return;
            std::exchange(slot->waiting, {}).resume();
        });
    }
};

// Awaits a callback-style operation: `start` receives the function that ends
// the wait with a result, and may return a Cancellation that stops the
// operation when the wait is abandoned (its coroutine destroyed). When
// `token` is cancelled first, the wait ends with `onCancel`'s result.
template<typename Result>
class CallbackWait {
public:
    using Deliver = std::function<void(Result)>;
    using Starter = std::function<std::optional<Cancellation>(Deliver)>;

    CallbackWait(Starter start, std::optional<Cancellation> token = std::nullopt, std::function<Result()> onCancel = {})
        : m_start(std::move(start))
        , m_token(std::move(token))
        , m_onCancel(std::move(onCancel))
    {
    }
    CallbackWait(const CallbackWait&) = delete;
    CallbackWait& operator=(const CallbackWait&) = delete;
    ~CallbackWait()
    {
        if (m_token && m_cancelAction)
            m_token->removeAction(m_cancelAction);
        // Stopping an operation that already ended does nothing.
        if (m_operation)
            m_operation->cancel();
    }

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        std::weak_ptr<WaitSlot<Result>> weak = m_slot;
        m_operation = m_start([weak](Result value) { WaitSlot<Result>::deliver(weak, std::move(value)); });
        if (!m_slot->result && m_token && m_onCancel) {
            auto onCancel = m_onCancel;
            m_cancelAction = m_token->onCancel([weak, onCancel] { WaitSlot<Result>::deliver(weak, onCancel()); });
        }
        if (m_slot->result)
            return false;
        m_slot->waiting = handle;
        return true;
    }
    Result await_resume() { return std::move(*m_slot->result); }

private:
    Starter m_start;
    std::optional<Cancellation> m_token;
    std::function<Result()> m_onCancel;
    std::optional<Cancellation> m_operation;
    size_t m_cancelAction { 0 };
    std::shared_ptr<WaitSlot<Result>> m_slot { std::make_shared<WaitSlot<Result>>() };
};

// A pause of `seconds`. Cancelling `token` ends it at once: the agents'
// pauses give way to a stop, and the work after them goes on.
CallbackWait<bool> pause(double seconds, std::optional<Cancellation> token = std::nullopt);
// The same pause as a task.
Task<void> sleepFor(double seconds, std::optional<Cancellation> token = std::nullopt);

// Await the awaiters of this file as named objects ("auto wait = …;
// co_await wait;"): g++ 12 mishandles temporaries with captures inside a
// co_await expression.

}
