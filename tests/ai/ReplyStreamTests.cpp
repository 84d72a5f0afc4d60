/*
 * Pins down how a reply stream passes elements from a producer to its consumer on the main loop,
 * and how a backend's default stream is made out of a one-shot completion. What is yielded before
 * a consumer exists waits and is delivered by a later turn of the loop. Dropping the stream
 * cancels the producer and silences both handlers.
 */
#include "BackendTestSupport.h"
#include "TestWaits.h"

#include "ai/ReplyStream.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

// A backend whose answer comes after a turn of the main loop.
class FixedBackend final : public LLMBackend {
public:
    explicit FixedBackend(AIResult<std::string> answer)
        : m_answer(std::move(answer))
    {
    }

    Cancellation complete(const std::string&, const std::vector<ChatMessage>&, CompletionHandler done) const override
    {
        // The posted job holds copies of the cancellation, the handler and the answer, so it does
        // not touch the backend when it runs. The check relies on copies of a cancellation sharing
        // one state: a cancel made through the returned one has to be seen here.
        Cancellation cancellation;
        ++calls;
        MainQueue::post([cancellation, done, answer = m_answer] {
            if (!cancellation.isCancelled())
                done(answer);
        });
        return cancellation;
    }

    mutable int calls { 0 };

private:
    AIResult<std::string> m_answer;
};

}

TEST(ReplyStream, elementsWaitForTheConsumerAndNeverArriveInsideConsume)
{
    auto stream = ReplyStream::make([](ReplyStreamContinuation continuation) {
        continuation.yield("Bon");
        continuation.yield("Bonjour");
        continuation.finish();
        continuation.yield("ignoré");
    });
    std::vector<std::string> seen;
    bool ended = false;
    stream->consume([&](const std::string& whole) { seen.push_back(whole); }, [&](std::optional<AIFailure> failure) {
        EXPECT_FALSE(failure);
        ended = true;
    });
    // No turn of the loop has run yet, so the two waiting elements must still be held back.
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(test::runUntil([&] { return ended; }));
    EXPECT_EQ(seen, (std::vector<std::string> { "Bon", "Bonjour" }));
}

TEST(ReplyStream, droppingTheStreamCancelsItsProducer)
{
    bool cancelled = false;
    std::optional<ReplyStreamContinuation> producer;
    auto stream = ReplyStream::make([&](ReplyStreamContinuation continuation) {
        continuation.cancellation().onCancel([&] { cancelled = true; });
        producer = continuation;
    });
    int elements = 0;
    stream->consume([&](const std::string&) { ++elements; }, [](std::optional<AIFailure>) { ADD_FAILURE() << "no end after a stop"; });
    // With the consumer attached and nothing waiting, a yield reaches the handler at once, without
    // a turn of the loop.
    producer->yield("un");
    EXPECT_EQ(elements, 1);
    stream.reset();
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(producer->isTerminated());
    // The producer's copy outlives the stream, so late calls on it must have no effect.
    producer->yield("deux");
    producer->finish();
    ASSERT_TRUE(test::runPast(0.05));
    EXPECT_EQ(elements, 1);
}

TEST(ReplyStream, aConsumerMayStopFromInsideItsHandler)
{
    auto stream = ReplyStream::make([](ReplyStreamContinuation continuation) {
        continuation.yield("un");
        continuation.yield("deux");
        continuation.finish();
    });
    std::vector<std::string> seen;
    stream->consume([&](const std::string& whole) {
        seen.push_back(whole);
        // This destroys the stream while it is delivering. The waiting "deux" and the end must
        // both be dropped.
        stream.reset();
    },
        [](std::optional<AIFailure>) { ADD_FAILURE(); });
    ASSERT_TRUE(test::runPast(0.05));
    EXPECT_EQ(seen, (std::vector<std::string> { "un" }));
}

TEST(ReplyStream, theDefaultStreamDeliversTheWholeAnswerOnce)
{
    FixedBackend answering(std::string("Réponse entière"));
    auto collected = test::collect(answering.stream("S", {}));
    EXPECT_EQ(collected.elements, (std::vector<std::string> { "Réponse entière" }));
    EXPECT_FALSE(collected.failure);

    FixedBackend failing(AIError::badResponse());
    auto failed = test::collect(replyStream(failing, "S", {}));
    EXPECT_TRUE(failed.elements.empty());
    EXPECT_EQ(failed.failureText(), "Réponse illisible du modèle local.");

    // Stopping the default stream cancels the completion.
    FixedBackend slow(std::string("jamais vue"));
    auto stream = slow.stream("S", {});
    bool delivered = false;
    stream->consume([&](const std::string&) { delivered = true; }, [&](std::optional<AIFailure>) { delivered = true; });
    stream.reset();
    ASSERT_TRUE(test::runPast(0.05));
    EXPECT_FALSE(delivered);
    // One call shows that the completion was started, so its answer was dropped rather than not
    // asked for.
    EXPECT_EQ(slow.calls, 1);
}

}
