// A small web server on the loopback interface for the web layer's tests:
// libsoup's SoupServer on 127.0.0.1 (or ::1), plain or over TLS, answering
// each path with a fixed page or a handler, and remembering every request it
// saw. Runs on the test's main loop.
#pragma once

#include <libsoup/soup.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

class TestServer {
public:
    // ipv4: 127.0.0.1; ipv6: ::1; machineName: the loopback address this
    // machine's own name resolves to, reached by that name (a host name that
    // is neither exempt from the HTTPS upgrade nor an address literal, which
    // TLS clients cannot name); ipv4Mapped: 127.0.0.1 reached by its
    // IPv4-mapped IPv6 address, "[::ffff:7f00:1]" (not exempt from the
    // upgrade either, and, typed as "[::ffff:127.0.0.1]:<port>" without a
    // scheme, read as an address for its dots).
    enum class Address { ipv4, ipv6, machineName, ipv4Mapped };
    enum class Security { plain, tls };

    struct Request {
        std::string method;
        std::string path;
        std::string query; // Without the "?"; empty when there is none.
        std::map<std::string, std::string> headers; // Names lower-cased.
        std::string body;
        // The asking end's port: requests on one kept connection share it.
        int peerPort { 0 };
        std::string header(const std::string& name) const;
    };

    struct Response {
        int status { 200 };
        std::string contentType { "text/html; charset=utf-8" };
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    using Handler = std::function<Response(const Request&)>;

    // `port` 0 takes a free port; another one is listened on as given
    // (127.0.0.1 and ::1 only).
    explicit TestServer(Address address = Address::ipv4, Security security = Security::plain, int port = 0);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Serves `path` with a page (or a handler). Unknown paths get 404.
    void page(const std::string& path, std::string html);
    void handle(const std::string& path, Handler handler);

    int port() const { return m_port; }
    // Whether the server listens (a machine whose name does not resolve to
    // a loopback address has no machineName server).
    bool isListening() const { return m_port != 0; }
    // "http://127.0.0.1:<port>/path" (or "https://[::1]:<port>/path").
    std::string url(const std::string& path = "/") const;
    // The same address with the other scheme (the https form of an http
    // listener's address, say).
    std::string url(const std::string& scheme, const std::string& path) const;

    const std::vector<Request>& requests() const { return m_requests; }
    // The requests for one path, in order.
    std::vector<Request> requestsFor(const std::string& path) const;

private:
    static void serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
    void listenPlainly(GSocketAddress* address);
    static gboolean incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);

    Address m_address;
    Security m_security;
    std::string m_host;
    SoupServer* m_server { nullptr };
    // The plain listener on an address the HTTPS upgrade tries first.
    GSocketService* m_service { nullptr };
    GCancellable* m_cancellable { nullptr };
    int m_port { 0 };
    std::map<std::string, Handler> m_handlers;
    std::vector<Request> m_requests;
};

// A TCP listener on ::1 that accepts connections and never answers: a
// secure connection to it stays pending until the client gives up. It notes
// whether each connection opened with a TLS handshake or a plain HTTP
// request.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return m_port; }
    // Whether the server listens (a machine whose name does not resolve to
    // a loopback address has no machineName server).
    bool isListening() const { return m_port != 0; }
    int tlsConnections() const { return m_tls; }
    int plainConnections() const { return m_plain; }

private:
    static gboolean accepted(GSocketService*, GSocketConnection* connection, GObject*, gpointer self);

    GSocketService* m_service { nullptr };
    GCancellable* m_cancellable { nullptr };
    int m_port { 0 };
    int m_tls { 0 };
    int m_plain { 0 };
    std::vector<GSocketConnection*> m_connections;
};

}
