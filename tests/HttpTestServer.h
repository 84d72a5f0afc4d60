// A real HTTP server on 127.0.0.1 for the tests (libsoup's SoupServer on an
// ephemeral port), serving the replies a test scripts: whole bodies, chunked
// bodies sent piece by piece, endless streams and connections cut mid-way.
// It records every request and notices when a client drops a reply. It runs
// on the main loop of the test, like the client.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _GTlsCertificate GTlsCertificate;
typedef struct _GResolver GResolver;

namespace vantrel::test {

class HttpTestServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string query;
        // Header names lower-cased.
        std::map<std::string, std::string> headers;
        std::string body;

        bool hasHeader(const std::string& name) const;
        std::string header(const std::string& name) const;
        // The body as JSON (discarded when it is not JSON).
        nlohmann::json json() const;
    };

    struct Reply {
        int status { 200 };
        std::vector<std::pair<std::string, std::string>> headers;
        // A whole body, sent with a Content-Length …
        std::string body;
        // … or a chunked body, one chunk after another, `chunkDelay` seconds
        // apart.
        std::vector<std::string> chunks;
        double chunkDelay { 0.01 };
        // After the chunks, keep sending `filler` every `chunkDelay` seconds
        // and never end the reply (a model that keeps writing).
        bool endless { false };
        std::string filler;
        // After the chunks, close the connection without ending the body.
        bool cutAfterChunks { false };
        // Wait this long before answering at all.
        double headDelay { 0 };
        // Streamed chunks go under this Content-Length instead of chunked
        // encoding (a reply that announces its size up front).
        std::optional<int64_t> announcedLength;

        static Reply json(int status, const std::string& body);
        static Reply text(int status, const std::string& body);
        static Reply html(int status, const std::string& body);
        static Reply stream(std::vector<std::string> chunks, const std::string& contentType = "application/x-ndjson");
    };

    using Handler = std::function<Reply(const Request&)>;

    HttpTestServer();
    // An HTTPS server presenting `certificate` (with its private key).
    explicit HttpTestServer(GTlsCertificate* certificate);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return m_port; }
    // The connections the server has accepted and not closed.
    size_t openConnections() const;
    // "http://127.0.0.1:<port>" (https for an HTTPS server) followed by
    // `path`; the second form names the host another way ("localhost").
    std::string url(const std::string& path = "") const;
    std::string url(const std::string& host, const std::string& path) const;

    // Answers requests to exactly this path (query left aside). Paths
    // without a route get 404 with an empty body.
    void route(const std::string& path, Handler handler);
    void route(const std::string& path, Reply reply);

    const std::vector<Request>& requests() const { return m_requests; }
    std::vector<Request> requestsTo(const std::string& path) const;

    // Streamed replies that the client dropped before they ended.
    int droppedReplies() const { return *m_dropped; }

private:
    struct Streaming;
    static void handle(SoupServer*, void* message, const char* path, void* query, void* data);
    void startStreaming(void* message, Reply reply);

    SoupServer* m_server { nullptr };
    int m_port { 0 };
    bool m_secure { false };
    std::map<std::string, Handler> m_routes;
    std::vector<Request> m_requests;
    std::shared_ptr<int> m_dropped { std::make_shared<int>(0) };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    std::vector<std::shared_ptr<Streaming>> m_streams;
};

// A server that answers every connection with fixed bytes, then closes it:
// for replies no well-behaved HTTP server writes (a chunked body cut inside a
// chunk). It reads the request head first.
class RawHttpServer {
public:
    explicit RawHttpServer(std::string response);
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::string url(const std::string& path = "") const;
    int connections() const { return m_connections; }

private:
    static int incoming(void* service, void* connection, void* source, void* data);
    void* m_service { nullptr };
    int m_port { 0 };
    std::string m_response;
    int m_connections { 0 };
};

// A port on 127.0.0.1 where nothing listens (bound, then released).
int closedPort();

// While it lives, host names are resolved by the test: the names given to
// map() resolve to 127.0.0.1 (or the address given), every other name is
// not found. Made-up public names then lead to the test's servers, so that
// public-only requests can be tested with their name checks intact; the
// peer rule of such a request admits the servers that play public ones by
// port. It remembers every name it was asked for.
class TestNames {
public:
    TestNames();
    ~TestNames();
    TestNames(const TestNames&) = delete;
    TestNames& operator=(const TestNames&) = delete;

    void map(const std::string& name, const std::string& address = "127.0.0.1");
    std::vector<std::string> lookups() const;

private:
    GResolver* m_previous { nullptr };
    GResolver* m_resolver { nullptr };
};

}
