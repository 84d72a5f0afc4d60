// Streamed model replies: the cost of reading one event line, and a whole
// streamed answer of 2,000 pieces (about 10,000 characters, a long answer)
// read from a real HTTP server on 127.0.0.1 through the shared client, the
// line reader and the reply stream, every element being the whole text so
// far, as the agent panel receives it.
#include "ai/OllamaBackend.h"
#include "ai/OpenAICompatibleBackend.h"
#include "ai/StreamLines.h"
#include "ai/AIEndpoints.h"
#include "platform/MainQueue.h"

#include <benchmark/benchmark.h>

#include <libsoup/soup.h>

using namespace vantrel;

namespace {

// Measures how streamed model replies are read: one event line alone, then whole answers fetched
// over loopback HTTP. StreamServer lives in the same process and picks the body by path, JSON
// lines for "/api/chat" and server-sent events otherwise. Each round opens a stream on a backend
// and hands it to consume(), which runs the main queue until the end callback sets a flag. Both
// bodies carry `pieces` words, which is also the number of items counted per round.
constexpr int pieces = 2000;

std::string sseBody()
{
    std::string body;
    // The digit from `i % 10` keeps each piece at five characters ("mot7 "), so 2,000 pieces make
    // 10,000. The blank line after each one ends the event.
    for (int i = 0; i < pieces; ++i)
        body += "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"mot" + std::to_string(i % 10) + " \"}}]}\n\n";
    body += "data: [DONE]\n\n";
    return body;
}

std::string ndjsonBody()
{
    std::string body;
    for (int i = 0; i < pieces; ++i)
        body += "{\"model\":\"qwen3:8b\",\"message\":{\"role\":\"assistant\",\"content\":\"mot" + std::to_string(i % 10) + " \"},\"done\":false}\n";
    // The closing line carries the done flag and no text, so it adds nothing to the length.
    body += "{\"model\":\"qwen3:8b\",\"message\":{\"role\":\"assistant\",\"content\":\"\"},\"done\":true}\n";
    return body;
}

// A server that writes the whole body in chunks of 64 lines.
class StreamServer {
public:
    StreamServer()
        : m_server(soup_server_new(nullptr, nullptr))
    {
        soup_server_add_handler(m_server, nullptr, &StreamServer::handle, this, nullptr);
        // Port 0 asks for a free port, found in the address list below, so url() can be used once
        // the constructor ends.
        soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        GSList* uris = soup_server_get_uris(m_server);
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~StreamServer() { g_object_unref(m_server); }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer)
    {
        // Both bodies are built on the first request and kept, so later requests don't pay for
        // building them inside the timed loop.
        static const std::string sse = sseBody();
        static const std::string ndjson = ndjsonBody();
        const std::string& body = std::string(path) == "/api/chat" ? ndjson : sse;
        soup_server_message_set_status(message, 200, nullptr);
        auto* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        auto* response = soup_server_message_get_response_body(message);
        size_t start = 0;
        int lines = 0;
        for (size_t i = 0; i < body.size(); ++i) {
            // Only newlines are counted, and the 64th goes out with the chunk it ends, so no line
            // is split. An event takes two newlines, so a chunk holds 32 events or 64 JSON lines.
            if (body[i] == '\n' && ++lines % 64 == 0) {
                soup_message_body_append(response, SOUP_MEMORY_COPY, body.data() + start, i + 1 - start);
                start = i + 1;
            }
        }
        // The rest goes out as a shorter chunk: 2,001 JSON lines make 31 full chunks (1,984 lines)
        // and one of 17.
        if (start < body.size())
            soup_message_body_append(response, SOUP_MEMORY_COPY, body.data() + start, body.size() - start);
        // A chunked response announces no length, so without this mark the client would keep
        // waiting for more.
        soup_message_body_complete(response);
    }

    SoupServer* m_server;
    int m_port { 0 };
};

void consume(std::unique_ptr<ReplyStream> stream, benchmark::State& state)
{
    bool ended = false;
    size_t length = 0;
    stream->consume([&](const std::string& whole) { length = whole.size(); }, [&](std::optional<AIFailure> failure) {
        if (failure)
            state.SkipWithError(describe(*failure).c_str());
        ended = true;
    });
    MainQueue::runUntil([&] { return ended; }, 30);
    benchmark::DoNotOptimize(length);
}

}

static void parseChatCompletionLine(benchmark::State& state)
{
    std::string line = R"(data: {"id":"chatcmpl-1","object":"chat.completion.chunk","choices":[{"index":0,"delta":{"content":"Bonjour"},"finish_reason":null}]})";
    for (auto _ : state)
        benchmark::DoNotOptimize(parseSSEChatDelta(line));
}
BENCHMARK(parseChatCompletionLine);

static void streamedAnswerOverLoopback(benchmark::State& state)
{
    StreamServer server;
    // The handler looks only at the path, so the model name and the messages have no effect on the
    // answer.
    OpenAICompatibleBackend backend(*Url::parse(server.url()), "m");
    for (auto _ : state)
        consume(backend.stream("S", { { "user", "Q" } }), state);
    state.SetItemsProcessed(state.iterations() * pieces);
}
BENCHMARK(streamedAnswerOverLoopback)->Unit(benchmark::kMillisecond);

static void ollamaStreamOverLoopback(benchmark::State& state)
{
    StreamServer server;
    AIEndpoints endpoints;
    endpoints.ollama = server.url();
    // The backend is given no address, so the shared endpoints are pointed at the local server
    // before it is made and set back to the defaults after the loop.
    AIEndpoints::replaceForTesting(endpoints);
    OllamaBackend backend("qwen3:8b");
    for (auto _ : state)
        consume(backend.stream("S", { { "user", "Q" } }), state);
    state.SetItemsProcessed(state.iterations() * pieces);
    AIEndpoints::replaceForTesting(AIEndpoints {});
}
BENCHMARK(ollamaStreamOverLoopback)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
