/*
 * Joins a producer and a consumer through one shared State: the continuation puts events in, the
 * stream attaches handlers and can shut it down. Events made before consume() wait in a queue that
 * a task posted to the main loop empties; later ones go straight to the handler. `finished`
 * refuses new events from the producer but lets the buffered ones through, while `terminated`
 * drops everything.
 */
#include "ai/ReplyStream.h"

#include "platform/MainQueue.h"

#include <deque>

namespace vantrel {

struct ReplyStreamContinuation::State : std::enable_shared_from_this<State> {
    struct Event {
        std::optional<std::string> element;
        std::optional<AIFailure> failure;
    };

    std::deque<Event> buffered;
    ReplyStream::ElementHandler onElement;
    ReplyStream::EndHandler onEnd;
    bool consuming { false };
    bool flushScheduled { false };
    bool finished { false };
    bool terminated { false };
    Cancellation cancellation;

    // Runs the handler directly only when nothing is waiting, so that a new event can't overtake
    // older ones. With "a" still buffered, "ab" is queued behind it, and the loop in
    // scheduleFlush() hands over both in order.
    void deliver(Event event)
    {
        if (terminated)
            return;
        if (consuming && !flushScheduled && buffered.empty()) {
            dispatch(std::move(event));
            return;
        }
        buffered.push_back(std::move(event));
    }

    void dispatch(Event event)
    {
        // Keeps the state, and the handler being run, alive even when the
        // consumer drops the stream from inside the handler.
        auto self = shared_from_this();
        if (event.element) {
            auto handler = onElement;
            if (handler)
                handler(*event.element);
            return;
        }
        auto handler = std::move(onEnd);
        // A moved-from std::function has an unspecified state, hence the explicit reset. Clearing
        // both handlers also releases what they captured.
        onEnd = nullptr;
        onElement = nullptr;
        if (handler)
            handler(std::move(event.failure));
    }

    void scheduleFlush()
    {
        if (flushScheduled || buffered.empty())
            return;
        flushScheduled = true;
        // Weak, so that a waiting flush doesn't keep the state alive after the stream and its
        // producer have let go of it.
        std::weak_ptr<State> weak = shared_from_this();
        MainQueue::post([weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->flushScheduled = false;
            while (!self->buffered.empty() && !self->terminated) {
                auto event = std::move(self->buffered.front());
                self->buffered.pop_front();
                self->dispatch(std::move(event));
            }
        });
    }
};

void ReplyStreamContinuation::yield(const std::string& whole) const
{
    if (m_state->finished)
        return;
    m_state->deliver({ whole, std::nullopt });
}

void ReplyStreamContinuation::finish() const
{
    if (m_state->finished)
        return;
    // Set before delivering: the end handler may run inside deliver(), and a finish() made from
    // there must find the stream already ended.
    m_state->finished = true;
    m_state->deliver({ std::nullopt, std::nullopt });
}

void ReplyStreamContinuation::finish(AIFailure failure) const
{
    if (m_state->finished)
        return;
    m_state->finished = true;
    m_state->deliver({ std::nullopt, std::move(failure) });
}

bool ReplyStreamContinuation::isTerminated() const
{
    return m_state->terminated || m_state->finished;
}

Cancellation ReplyStreamContinuation::cancellation() const
{
    return m_state->cancellation;
}

ReplyStream::ReplyStream(std::shared_ptr<ReplyStreamContinuation::State> state)
    : m_state(std::move(state))
{
}

std::unique_ptr<ReplyStream> ReplyStream::make(const Producer& producer)
{
    auto state = std::make_shared<ReplyStreamContinuation::State>();
    std::unique_ptr<ReplyStream> stream(new ReplyStream(state));
    // The producer runs before the caller has the stream, so whatever it yields here is buffered.
    producer(ReplyStreamContinuation(state));
    return stream;
}

std::unique_ptr<ReplyStream> ReplyStream::failing(AIFailure failure)
{
    // Capturing `failure` by reference works because make() runs the producer before it returns.
    return make([&failure](ReplyStreamContinuation continuation) { continuation.finish(std::move(failure)); });
}

ReplyStream::~ReplyStream()
{
    terminate();
}

void ReplyStream::consume(ElementHandler element, EndHandler end)
{
    m_state->onElement = std::move(element);
    m_state->onEnd = std::move(end);
    m_state->consuming = true;
    m_state->scheduleFlush();
}

void ReplyStream::terminate()
{
    if (m_state->terminated)
        return;
    // Set first, so that events set off by the cancellation below are dropped by deliver().
    m_state->terminated = true;
    m_state->buffered.clear();
    m_state->onElement = nullptr;
    m_state->onEnd = nullptr;
    // The producer is told even when it already finished: a finished
    // producer has nothing left registered.
    m_state->cancellation.cancel();
}

}
