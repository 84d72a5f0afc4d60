// A model's reply as it is written: a sequence of texts, each the whole reply
// so far, that ends normally or with a failure. The producer starts when the
// stream is made and never waits for the consumer (elements are buffered
// until the consumer attaches). The consumer owns the stream: dropping it or
// calling terminate() stops the producer (its cancellation token fires, which
// closes any connection) and no handler runs any more. Main thread only;
// handlers always run from the main loop, never inside consume().
#pragma once

#include "ai/AIError.h"
#include "platform/Cancellation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class ReplyStream;

// The producer's side of a stream.
class ReplyStreamContinuation {
public:
    // Hands over the whole reply so far.
    void yield(const std::string& whole) const;
    // Ends the stream; later calls do nothing.
    void finish() const;
    void finish(AIFailure failure) const;

    // The consumer stopped, or the stream already ended.
    bool isTerminated() const;
    // Cancelled when the consumer stops.
    Cancellation cancellation() const;

    struct State;

private:
    friend class ReplyStream;
    explicit ReplyStreamContinuation(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {
    }
    std::shared_ptr<State> m_state;
};

class ReplyStream {
public:
    using Producer = std::function<void(ReplyStreamContinuation)>;
    using ElementHandler = std::function<void(const std::string& whole)>;
    using EndHandler = std::function<void(std::optional<AIFailure> failure)>;

    // Makes the stream and runs the producer at once.
    static std::unique_ptr<ReplyStream> make(const Producer& producer);
    // A stream that ends at once with `failure`, without any element.
    static std::unique_ptr<ReplyStream> failing(AIFailure failure);

    ~ReplyStream();
    ReplyStream(const ReplyStream&) = delete;
    ReplyStream& operator=(const ReplyStream&) = delete;

    // Attaches the consumer: buffered elements follow on the next turn of the
    // main loop, then each new one as it comes. `end` runs once.
    void consume(ElementHandler element, EndHandler end);

    // The consumer stops: the producer is cancelled, nothing more is handed.
    void terminate();

private:
    explicit ReplyStream(std::shared_ptr<ReplyStreamContinuation::State> state);
    std::shared_ptr<ReplyStreamContinuation::State> m_state;
};

}
