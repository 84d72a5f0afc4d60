// Helpers of the backend tests: run a completion or a stream to its end on
// the main loop, and point the backends at a test server.
#pragma once

#include "TestSupport.h"

#include "ai/AIEndpoints.h"
#include "ai/LLMBackend.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::test {

// Turns the callback style of complete() into a return value by running the main loop until the
// answer arrives.
inline AIResult<std::string> completeNow(const LLMBackend& backend, const std::string& system, const std::vector<ChatMessage>& messages, double timeout = 20)
{
    std::optional<AIResult<std::string>> result;
    backend.complete(system, messages, [&](AIResult<std::string> answer) { result = std::move(answer); });
    // Callers may rely on the callback coming later, so a backend that answers before complete()
    // returns fails here.
    EXPECT_FALSE(result) << "the answer never comes inside the call";
    // A timeout becomes an ordinary failure, so the caller gets a readable text instead of an
    // empty optional.
    if (!runUntil([&] { return result.has_value(); }, timeout))
        return Error::make(-1, "pas de réponse à temps");
    return std::move(*result);
}

struct Collected {
    std::vector<std::string> elements;
    bool ended { false };
    std::optional<AIFailure> failure;

    // Empty when nothing arrived, but also when the last element was itself empty; check elements
    // to tell them apart.
    std::string last() const { return elements.empty() ? std::string() : elements.back(); }
    std::string failureText() const { return failure ? describe(*failure) : std::string(); }
};

// Owns the stream until it has ended or the time is up, since destroying it earlier would take it
// away while the loop still runs. On a timeout the elements received so far are returned with
// ended left false.
inline Collected collect(std::unique_ptr<ReplyStream> stream, double timeout = 20)
{
    Collected collected;
    stream->consume([&](const std::string& whole) { collected.elements.push_back(whole); },
        [&](std::optional<AIFailure> failure) {
            collected.ended = true;
            collected.failure = std::move(failure);
        });
    EXPECT_TRUE(runUntil([&] { return collected.ended; }, timeout)) << "the stream never ended";
    return collected;
}

// A success gives an empty text, so comparing with an expected message also fails when the call
// unexpectedly succeeded.
inline std::string failureText(const AIResult<std::string>& result)
{
    return result ? std::string() : describe(result.failure());
}

// Points every model service at one test server while it lives.
class EndpointsAt {
public:
    explicit EndpointsAt(const std::string& root)
    {
        // Each provider gets its own path under the root, so one server can tell from the request
        // path which service was addressed. The two model lists are complete addresses, query
        // included.
        AIEndpoints endpoints;
        endpoints.ollama = root;
        endpoints.openai = root + "/openai/v1";
        endpoints.anthropic = root + "/anthropic/v1";
        endpoints.gemini = root + "/gemini/v1beta/openai";
        endpoints.mistral = root + "/mistral/v1";
        endpoints.openrouter = root + "/openrouter/api/v1";
        endpoints.anthropicModels = root + "/anthropic/v1/models?limit=100";
        endpoints.geminiModels = root + "/gemini/v1beta/models?pageSize=200";
        AIEndpoints::replaceForTesting(endpoints);
    }
    ~EndpointsAt() { AIEndpoints::replaceForTesting(AIEndpoints {}); }
};

}
