/*
 * Small local servers for the web tests. TestServer answers with the handlers registered by path
 * and records the requests it gets, so that a test can look at what the browser sent. With TLS, or
 * on plain IPv4, libsoup listens by itself; the other plain addresses go through a socket service
 * that looks at the first byte of a connection before handing it to libsoup. SilentListener
 * accepts connections, never answers, and counts those that open with TLS or with plain text.
 * Callbacks hold bare pointers to these objects, so both destructors cancel pending work first.
 */
#include "TestServer.h"

#include "TestCertificate.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel::test {

// Finds a header whatever the case of `name`, because serve() stores the keys in lower case. A
// missing header and an empty one both give an empty string.
std::string TestServer::Request::header(const std::string& name) const
{
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    auto found = headers.find(key);
    return found == headers.end() ? std::string() : found->second;
}

// Starts listening at once, so the address is ready when the constructor returns. There are two
// ways out: listenPlainly() sets m_port itself, otherwise the port is read back from libsoup at
// the end.
TestServer::TestServer(Address address, Security security, int port)
    : m_address(address)
    , m_security(security)
{
    GError* error = nullptr;
    if (security == Security::tls) {
        GTlsCertificate* certificate = g_tls_certificate_new_from_pem(testCertificatePEM, -1, &error);
        EXPECT_TRUE(certificate) << (error ? error->message : "");
        g_clear_error(&error);
        m_server = soup_server_new("tls-certificate", certificate, nullptr);
        // The server holds its own reference to the certificate.
        g_clear_object(&certificate);
    } else {
        m_server = soup_server_new(nullptr, nullptr);
    }
    // A null path makes this the handler for all paths; serve() does its own lookup and gets this
    // object back through the user data.
    soup_server_add_handler(m_server, nullptr, &TestServer::serve, this, nullptr);
    int options = security == Security::tls ? SOUP_SERVER_LISTEN_HTTPS : 0;
    switch (address) {
    case Address::ipv4:
    case Address::ipv6: {
        m_host = address == Address::ipv4 ? "127.0.0.1" : "[::1]";
        if (address == Address::ipv6 && security == Security::plain) {
            GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV6);
            GSocketAddress* socketAddress = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
            listenPlainly(socketAddress);
            g_object_unref(socketAddress);
            g_object_unref(loopback);
            return;
        }
        options |= address == Address::ipv4 ? SOUP_SERVER_LISTEN_IPV4_ONLY : SOUP_SERVER_LISTEN_IPV6_ONLY;
        bool listening = soup_server_listen_local(m_server, port, static_cast<SoupServerListenOptions>(options), &error);
        EXPECT_TRUE(listening) << (error ? error->message : "");
        g_clear_error(&error);
        break;
    }
    case Address::ipv4Mapped: {
        m_host = "[::ffff:7f00:1]";
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* socketAddress = g_inet_socket_address_new(loopback, static_cast<guint16>(port));
        if (security == Security::plain)
            listenPlainly(socketAddress);
        else
            soup_server_listen(m_server, socketAddress, static_cast<SoupServerListenOptions>(options), nullptr);
        g_object_unref(socketAddress);
        g_object_unref(loopback);
        break;
    }
    case Address::machineName: {
        m_host = g_get_host_name();
        GList* found = g_resolver_lookup_by_name(g_resolver_get_default(), m_host.c_str(), nullptr, nullptr);
        for (GList* item = found; item; item = item->next) {
            // The machine's name may resolve to several addresses. Only the first IPv4 loopback
            // one is listened on, which keeps the server off the network.
            auto* candidate = G_INET_ADDRESS(item->data);
            if (!g_inet_address_get_is_loopback(candidate) || g_inet_address_get_family(candidate) != G_SOCKET_FAMILY_IPV4)
                continue;
            GSocketAddress* socketAddress = g_inet_socket_address_new(candidate, 0);
            if (security == Security::plain)
                listenPlainly(socketAddress);
            else
                soup_server_listen(m_server, socketAddress, static_cast<SoupServerListenOptions>(options), nullptr);
            g_object_unref(socketAddress);
            break;
        }
        g_resolver_free_addresses(found);
        break;
    }
    }
    // listenPlainly() has already stored the port, and libsoup has no listener of its own to ask.
    if (m_service)
        return;
    // With port 0 the system picks a free one, known only after listening, so it is read from the
    // first address libsoup reports.
    GSList* uris = soup_server_get_uris(m_server);
    if (uris)
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

TestServer::~TestServer()
{
    if (m_service) {
        // Connections still being looked at end without touching the server.
        g_cancellable_cancel(m_cancellable);
        g_object_unref(m_cancellable);
        g_socket_service_stop(m_service);
        g_socket_listener_close(G_SOCKET_LISTENER(m_service));
        // The "incoming" handler has this object as its data and must be gone before the object
        // is, even if something else still holds the service.
        g_signal_handlers_disconnect_by_data(m_service, this);
        g_object_unref(m_service);
    }
    // Needed before either way out: serve() would otherwise be called with a destroyed object,
    // above all on the TLS server that goes on listening.
    soup_server_remove_handler(m_server, nullptr);
    if (m_security == Security::tls) {
        // Closing a TLS connection that WebKit opened ahead of a request
        // waits a minute for it: the server is left listening, without its
        // handlers, until the test program ends.
        return;
    }
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

void TestServer::page(const std::string& path, std::string html)
{
    // The closure owns the text and copies it into each response, so a page can be loaded many
    // times.
    handle(path, [html = std::move(html)](const Request&) {
        Response response;
        response.body = html;
        return response;
    });
}

void TestServer::handle(const std::string& path, Handler handler)
{
    // A second registration for a path replaces the first, which lets a test change a page between
    // two loads.
    m_handlers[path] = std::move(handler);
}

std::string TestServer::url(const std::string& path) const
{
    return url(m_security == Security::tls ? "https" : "http", path);
}

std::string TestServer::url(const std::string& scheme, const std::string& path) const
{
    return scheme + "://" + m_host + ":" + std::to_string(m_port) + path;
}

// Copies of the requests in order of arrival. The path must match exactly; the query is kept
// apart, so "/suite?x=1" is found under "/suite".
std::vector<TestServer::Request> TestServer::requestsFor(const std::string& path) const
{
    std::vector<Request> found;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(found), [&](const Request& request) { return request.path == path; });
    return found;
}

void TestServer::serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
{
    auto* self = static_cast<TestServer*>(data);
    Request request;
    request.method = soup_server_message_get_method(message);
    request.path = path;
    if (const char* query = g_uri_get_query(soup_server_message_get_uri(message)))
        request.query = query;
    // Keys are put in lower case to suit Request::header(). When a header is repeated, its last
    // value replaces the earlier ones.
    soup_message_headers_foreach(soup_server_message_get_request_headers(message), [](const char* name, const char* value, gpointer headers) {
        std::string key = name;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
        (*static_cast<std::map<std::string, std::string>*>(headers))[key] = value;
    }, &request.headers);
    if (SoupMessageBody* body = soup_server_message_get_request_body(message); body && body->length)
        request.body.assign(body->data, static_cast<size_t>(body->length));
    // The client's port tells connections apart: requests sent over the same connection have the
    // same one.
    if (GSocketAddress* peer = soup_server_message_get_remote_address(message); peer && G_IS_INET_SOCKET_ADDRESS(peer))
        request.peerPort = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(peer));
    // Recorded before the lookup, so requests answered with 404 are found too, and a handler that
    // looks at the list already sees its own request.
    self->m_requests.push_back(request);

    auto found = self->m_handlers.find(request.path);
    if (found == self->m_handlers.end()) {
        soup_server_message_set_status(message, 404, nullptr);
        return;
    }
    Response response = found->second(request);
    soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    // No connection is kept waiting for a next request: a TLS connection
    // still open would hold up the server's shutdown.
    if (self->m_security == Security::tls)
        soup_message_headers_replace(headers, "Connection", "close");
    for (const auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The body is copied because `response` ends with this function, before libsoup has sent it.
    soup_server_message_set_response(message, response.contentType.c_str(), SOUP_MEMORY_COPY, response.body.data(), response.body.size());
}

// Adds `address` to the service's listener; the port it was bound to, 0
// when it could not be.
static guint16 listenOn(GSocketService* service, GSocketAddress* address)
{
    // The address really bound, which differs from the one asked for when its port was 0.
    GSocketAddress* bound = nullptr;
    GError* error = nullptr;
    bool added = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
    EXPECT_TRUE(added) << (error ? error->message : "");
    g_clear_error(&error);
    guint16 port = 0;
    if (bound) {
        port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
    }
    return port;
}

// A plain web server that meets a TLS handshake on its port answers at once
// that the request is bad and hangs up: the client knows straight away that
// no secure connection is to be had there. The server's own HTTP parser
// would instead wait for a request line that never comes, until the client
// gave up after its long time-out. The addresses the HTTPS upgrade tries
// first (::1, the machine's name) are therefore listened on here, and every
// connection that opens with a request is handed to the server.
void TestServer::listenPlainly(GSocketAddress* address)
{
    m_service = g_socket_service_new();
    m_cancellable = g_cancellable_new();
    m_port = listenOn(m_service, address);
    g_signal_connect(m_service, "incoming", G_CALLBACK(&TestServer::incoming), this);
    g_socket_service_start(m_service);
}

// Called for a new connection, usually before its first byte is there. Rather than block the main
// loop, it attaches a source that runs once the socket is readable, then closes the connection,
// refuses it or hands it over.
gboolean TestServer::incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data)
{
    struct Arrival {
        TestServer* server;
        GSocketConnection* connection;
        // A reference of its own, so that the callback can still ask whether the server is gone
        // after the server has released its cancellable.
        GCancellable* cancellable;
        ~Arrival()
        {
            g_object_unref(connection);
            g_object_unref(cancellable);
        }
    };
    auto* self = static_cast<TestServer*>(data);
    GSocket* socket = g_socket_connection_get_socket(connection);
    // The cancellable makes the source fire on cancellation as well as on data, so no arrival
    // waits forever.
    GSource* readable = g_socket_create_source(socket, G_IO_IN, self->m_cancellable);
    auto* arrival = new Arrival { self, G_SOCKET_CONNECTION(g_object_ref(connection)), G_CANCELLABLE(g_object_ref(self->m_cancellable)) };
    GSocketSourceFunc onReadable = [](GSocket* socket, GIOCondition, gpointer data) -> gboolean {
        auto* arrival = static_cast<Arrival*>(data);
        // The server is gone (its cancellable fired this source).
        if (g_cancellable_is_cancelled(arrival->cancellable))
            return G_SOURCE_REMOVE;
        // The first byte, left in place for the server to read: a TLS
        // handshake opens with the record type 0x16, HTTP with a method.
        guint8 first = 0;
        GInputVector vector { &first, 1 };
        // Peeking leaves the byte in the socket: the "G" of a GET is still there when libsoup
        // parses the request.
        int flags = G_SOCKET_MSG_PEEK;
        gssize peeked = g_socket_receive_message(socket, nullptr, &vector, 1, nullptr, nullptr, &flags, nullptr, nullptr);
        GIOStream* connection = G_IO_STREAM(arrival->connection);
        // 0 means that the client left without sending anything, a negative value that the read
        // failed. Neither leaves a request to serve.
        if (peeked <= 0) {
            g_io_stream_close(connection, nullptr, nullptr);
            return G_SOURCE_REMOVE;
        }
        if (first == 0x16) {
            static constexpr char answer[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
            // The size leaves out the string's final null byte. As plain text is no valid TLS
            // record, the client's handshake fails as soon as it reads this.
            g_output_stream_write_all(g_io_stream_get_output_stream(connection), answer, sizeof answer - 1, nullptr, nullptr, nullptr);
            g_io_stream_close(connection, nullptr, nullptr);
            return G_SOURCE_REMOVE;
        }
        GSocketAddress* local = g_socket_connection_get_local_address(arrival->connection, nullptr);
        GSocketAddress* remote = g_socket_connection_get_remote_address(arrival->connection, nullptr);
        GError* error = nullptr;
        // From here libsoup treats the connection like one it accepted itself, and the request
        // ends up in serve().
        if (!soup_server_accept_iostream(arrival->server->m_server, connection, local, remote, &error))
            ADD_FAILURE() << "the test server took no connection: " << (error ? error->message : "");
        g_clear_error(&error);
        g_clear_object(&local);
        g_clear_object(&remote);
        return G_SOURCE_REMOVE;
    };
    // The arrival is deleted along with its source, whichever return was taken, so the callback
    // itself frees nothing.
    g_source_set_callback(readable, G_SOURCE_FUNC(+onReadable), arrival, [](gpointer data) { delete static_cast<Arrival*>(data); });
    g_source_attach(readable, nullptr);
    // The main context keeps its own reference until the source is removed.
    g_source_unref(readable);
    // TRUE tells the service that the connection is dealt with and stops other handlers of the
    // signal.
    return TRUE;
}

// Listens on ::1 with a port chosen by the system. A client connects without trouble and then
// waits for an answer that does not come.
SilentListener::SilentListener()
{
    m_service = g_socket_service_new();
    m_cancellable = g_cancellable_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV6);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    m_port = listenOn(m_service, address);
    g_object_unref(address);
    g_object_unref(loopback);
    g_signal_connect(m_service, "incoming", G_CALLBACK(&SilentListener::accepted), this);
    g_socket_service_start(m_service);
}

SilentListener::~SilentListener()
{
    // Pending reads end without touching this listener.
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    g_socket_service_stop(m_service);
    g_socket_listener_close(G_SOCKET_LISTENER(m_service));
    // These references kept the connections open; closing them here lets clients that are still
    // waiting go.
    for (auto* connection : m_connections) {
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        g_object_unref(connection);
    }
    g_signal_handlers_disconnect_by_data(m_service, this);
    g_object_unref(m_service);
}

gboolean SilentListener::accepted(GSocketService*, GSocketConnection* connection, GObject*, gpointer data)
{
    auto* self = static_cast<SilentListener*>(data);
    // Without this reference the connection would close when the service drops its own, and the
    // client would see a hang-up instead of silence.
    self->m_connections.push_back(G_SOCKET_CONNECTION(g_object_ref(connection)));
    // A TLS handshake opens with the record type 0x16; HTTP with a method.
    struct Peek {
        SilentListener* listener;
        char first { 0 };
    };
    // On the heap, because the read writes into `first` long after this function has returned. The
    // callback takes ownership and frees it on all its paths.
    auto* peek = new Peek { self };
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    // The byte is really consumed here, not peeked at, since nothing reads the connection
    // afterwards.
    g_input_stream_read_async(input, &peek->first, 1, G_PRIORITY_DEFAULT, self->m_cancellable, [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Peek> peek(static_cast<Peek*>(data));
        gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
        // Covers a client that closed without a word (0) and a cancelled or failed read (-1).
        // Returning here matters after a cancellation, as the listener may no longer exist.
        if (read != 1)
            return;
        if (peek->first == 0x16)
            ++peek->listener->m_tls;
        else
            ++peek->listener->m_plain;
    }, peek);
    return TRUE;
}

}
