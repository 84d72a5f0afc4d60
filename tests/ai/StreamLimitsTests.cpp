/*
 * Checks the two size limits on a streamed reply, one for a single line and one for the whole
 * text. The streams are built directly on the line reader with the Ollama line parser, without a
 * backend, and a local server sends more than the client accepts. Past either limit the stream has
 * to end with that limit's own failure text.
 */
#include "BackendTestSupport.h"
#include "HttpTestServer.h"

#include "ai/StreamLines.h"

#include <gtest/gtest.h>

namespace vantrel {

namespace {

using test::HttpTestServer;
using nlohmann::json;

std::unique_ptr<ReplyStream> ollamaStream(const std::string& url)
{
    LineStreamJob job;
    job.request.method = "POST";
    job.request.url = url;
    job.lineParser = [](const std::string& line) { return LineReading { parseOllamaChatLine(line), std::nullopt }; };
    // job is a local taken by reference, so this needs make() to run the producer before it
    // returns.
    return ReplyStream::make([&job](ReplyStreamContinuation continuation) { streamLines(std::move(job), continuation); });
}

std::string chatLine(const std::string& content)
{
    return json { { "message", { { "role", "assistant" }, { "content", content } } }, { "done", false } }.dump() + "\n";
}

}

TEST(StreamLimits, aModelServerSendingALineWithoutEndFailsTheReplyInFrench)
{
    // A first piece, then four megabytes of one unfinished line (bounded,
    // then cut, so the test stays small whatever the client does).
    HttpTestServer server;
    std::vector<std::string> chunks { chatLine("Bon"), "{\"message\":{\"content\":\"" };
    chunks.insert(chunks.end(), 64, std::string(64 * 1024, 'x'));
    auto reply = HttpTestServer::Reply::stream(chunks);
    reply.chunkDelay = 0.001;
    // Were the line read to its end, the cut would end the reply as a lost connection; the text
    // expected below therefore shows that the limit acted first.
    reply.cutAfterChunks = true;
    server.route("/api/chat", reply);

    auto collected = test::collect(ollamaStream(server.url("/api/chat")));
    ASSERT_TRUE(collected.ended);
    EXPECT_EQ(collected.elements, (std::vector<std::string> { "Bon" }));
    ASSERT_TRUE(collected.failure);
    EXPECT_EQ(collected.failureText(), "Le serveur a envoyé une ligne trop longue : la lecture de sa réponse a été interrompue.");
    EXPECT_TRUE(test::runUntil([&] { return server.droppedReplies() == 1; }));
}

TEST(StreamLimits, aReplyPastItsLimitEndsWithAFailureAndNeverHoldsMore)
{
    // Lines well under the line limit whose pieces add up past the answer's.
    HttpTestServer server;
    std::string piece(512 * 1024, 'a');
    // This is four pieces more than fit. With a limit of 8 MiB, for example, 16 pieces of 512 KiB
    // would fit and 20 would be sent.
    size_t count = maximumReplyBytes / piece.size() + 4;
    auto reply = HttpTestServer::Reply::stream(std::vector<std::string>(count, chatLine(piece)));
    reply.chunkDelay = 0.001;
    server.route("/api/chat", reply);

    auto stream = ollamaStream(server.url("/api/chat"));
    size_t elements = 0;
    size_t longest = 0;
    bool ended = false;
    std::optional<AIFailure> failure;
    // Only sizes are kept: the test holds no copy of each element.
    stream->consume([&](const std::string& whole) {
        ++elements;
        longest = std::max(longest, whole.size());
    },
        [&](std::optional<AIFailure> end) {
            ended = true;
            failure = std::move(end);
        });
    ASSERT_TRUE(test::runUntil([&] { return ended; }));
    ASSERT_TRUE(failure);
    EXPECT_EQ(describe(*failure), "La réponse du modèle est trop longue : elle a été interrompue.");
    // The pieces that fit are delivered; the next one brings the failure in place of an element,
    // so the text handed over stays within the limit.
    EXPECT_EQ(elements, maximumReplyBytes / piece.size());
    EXPECT_LE(longest, maximumReplyBytes);
}

}
