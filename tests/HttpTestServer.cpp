/*
 * Gives tests local servers and a name lookup that stay inside the process. HttpTestServer records
 * a request, finds its route and answers it whole, or hands it to a Streaming object that writes a
 * chunk per timer step. RawHttpServer sends fixed bytes whatever was asked, for replies libsoup
 * would not produce. TestNames replaces GLib's default resolver with one that reads a shared,
 * locked table, and puts the former one back at its end. The servers work through main loop
 * callbacks, so a test must keep that loop turning while it waits for a reply.
 */
#include "HttpTestServer.h"

#include "platform/Http.h"
#include "platform/MainQueue.h"

#include <libsoup/soup.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

namespace vantrel::test {

namespace {

// Fills in the complete reply at once; libsoup sends it after the handler returns or the message
// is unpaused. The body is copied because the reply may be gone by then. Replacing headers means
// that the last value given for a name stands.
void answerWhole(SoupServerMessage* message, const HttpTestServer::Reply& reply)
{
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    auto* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : reply.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
}

// Calls `each` with every connection this process accepted on `port` (not
// the listening socket).
void forEachAcceptedConnection(int port, const std::function<void(int)>& each)
{
    // Lists the process's own descriptors, since libsoup's server is not asked for its
    // connections. If the folder cannot be opened, nothing is called and openConnections() gives
    // 0.
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
        return;
    while (auto* entry = readdir(folder)) {
        char* end = nullptr;
        long number = std::strtol(entry->d_name, &end, 10);
        int fd = static_cast<int>(number);
        // Skips "." and "..", which have no digits to parse, and the descriptor that this very
        // listing opened.
        if (end == entry->d_name || *end || fd == dirfd(folder))
            continue;
        struct stat status {};
        if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
            continue;
        sockaddr_in local {};
        socklen_t length = sizeof local;
        // The local port tells the two ends apart when the client runs in this process too: an
        // accepted socket has the server's port as its own, while the client's socket has it as
        // the peer's.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET || ntohs(local.sin_port) != port)
            continue;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && !listening)
            each(fd);
    }
    closedir(folder);
}

// Changes ASCII letters alone, whatever the locale. Header names are stored through this and
// looked up through it, so "Content-Type" and "content-type" meet in the same entry.
std::string lowered(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(g_ascii_tolower(c));
    return text;
}

}

bool HttpTestServer::Request::hasHeader(const std::string& name) const
{
    return headers.contains(lowered(name));
}

// Gives an empty string both for a missing header and for an empty one; hasHeader() tells them
// apart.
std::string HttpTestServer::Request::header(const std::string& name) const
{
    auto found = headers.find(lowered(name));
    return found == headers.end() ? std::string() : found->second;
}

// With exceptions turned off, a malformed or empty body yields a discarded value instead of a
// throw; check is_discarded() where that matters.
nlohmann::json HttpTestServer::Request::json() const
{
    return nlohmann::json::parse(body, nullptr, false);
}

HttpTestServer::Reply HttpTestServer::Reply::json(int status, const std::string& body)
{
    Reply reply;
    reply.status = status;
    reply.headers = { { "Content-Type", "application/json" } };
    reply.body = body;
    return reply;
}

HttpTestServer::Reply HttpTestServer::Reply::text(int status, const std::string& body)
{
    Reply reply;
    reply.status = status;
    reply.headers = { { "Content-Type", "text/plain; charset=utf-8" } };
    reply.body = body;
    return reply;
}

HttpTestServer::Reply HttpTestServer::Reply::html(int status, const std::string& body)
{
    Reply reply = text(status, body);
    reply.headers = { { "Content-Type", "text/html; charset=utf-8" } };
    return reply;
}

// Leaves the status at Reply's default. With no chunks, and endless not set, handle() treats the
// result as a whole reply with an empty body.
HttpTestServer::Reply HttpTestServer::Reply::stream(std::vector<std::string> chunks, const std::string& contentType)
{
    Reply reply;
    reply.headers = { { "Content-Type", contentType } };
    reply.chunks = std::move(chunks);
    return reply;
}

// One chunked reply being written.
struct HttpTestServer::Streaming {
    // The message being answered. The counted reference to it is in held, which the destructor
    // releases.
    SoupServerMessage* message { nullptr };
    Reply reply;
    size_t next { 0 };
    // Set once the script has run to its end, a deliberate cut included. What ends the message
    // after that is not counted as a dropped client.
    bool completed { false };
    // Once set, no step touches the message again. Both step() and finished() test it before
    // counting, so one stream adds at most one to dropped.
    bool gone { false };
    std::shared_ptr<int> dropped;
    MainQueueWork timer;
    SoupServerMessage* held { nullptr };

    ~Streaming()
    {
        if (held) {
            // The handler was connected with a bare pointer to this object, so it must be cut off
            // before the message can outlive it.
            g_signal_handlers_disconnect_by_data(held, this);
            g_object_unref(held);
        }
    }

    // Does one piece of the script and arms the next. With chunks "a" and "b", the first step
    // sends "a", the second "b", and the third finds none left and completes the body, so the end
    // comes a delay after the last chunk. An endless reply sends its filler from then on, until
    // the client leaves or the server goes.
    void step()
    {
        // A message without a socket has lost its client, which is the sign to stop when no
        // "finished" came.
        if (!gone && !soup_server_message_get_socket(message)) {
            if (!completed)
                ++*dropped;
            gone = true;
        }
        if (gone)
            return;
        auto* body = soup_server_message_get_response_body(message);
        if (next < reply.chunks.size()) {
            const auto& chunk = reply.chunks[next++];
            soup_message_body_append(body, SOUP_MEMORY_COPY, chunk.data(), chunk.size());
        } else if (reply.endless) {
            soup_message_body_append(body, SOUP_MEMORY_COPY, reply.filler.data(), reply.filler.size());
        } else if (reply.cutAfterChunks) {
            // Marked before the socket is closed, so that a "finished" caused by the close does
            // not count as the client's doing.
            completed = true;
            if (GSocket* socket = soup_server_message_get_socket(message))
                g_socket_close(socket, nullptr);
            return;
        } else {
            completed = true;
            soup_message_body_complete(body);
            soup_server_message_unpause(message);
            return;
        }
        // Lets libsoup write what was just appended; while the message is paused it would stay in
        // the body.
        soup_server_message_unpause(message);
        schedule();
    }

    void schedule()
    {
        timer = MainQueue::postAfter(reply.chunkDelay, [this] { step(); });
    }

    // Runs when libsoup is done with the message, after a full reply as well as after a broken
    // one; completed tells which. Cancelling the timer keeps a step already posted from running.
    static void finished(SoupServerMessage*, gpointer data)
    {
        auto* self = static_cast<Streaming*>(data);
        if (!self->completed && !self->gone)
            ++*self->dropped;
        self->gone = true;
        self->timer.cancel();
    }
};

HttpTestServer::HttpTestServer()
    : HttpTestServer(nullptr)
{
}

HttpTestServer::HttpTestServer(GTlsCertificate* certificate)
    : m_secure(certificate != nullptr)
{
    m_server = certificate ? soup_server_new("tls-certificate", certificate, nullptr) : soup_server_new(nullptr, nullptr);
    // No path given, so this one handler gets all requests and handle() does the routing itself.
    soup_server_add_handler(m_server, nullptr, reinterpret_cast<SoupServerCallback>(&HttpTestServer::handle), this, nullptr);
    GError* error = nullptr;
    auto options = static_cast<SoupServerListenOptions>(SOUP_SERVER_LISTEN_IPV4_ONLY | (certificate ? SOUP_SERVER_LISTEN_HTTPS : 0));
    // Port 0 lets the system pick a free one, so servers can run side by side; the number is read
    // back from the server's address below.
    if (!soup_server_listen_local(m_server, 0, options, &error)) {
        std::string message = error ? error->message : "listen failed";
        if (error)
            g_error_free(error);
        throw std::runtime_error(message);
    }
    GSList* uris = soup_server_get_uris(m_server);
    if (uris)
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

HttpTestServer::~HttpTestServer()
{
    // Must come before the disconnect: closing the connections can emit "finished", and with gone
    // set these streams are not counted as dropped by a client. Cancelled timers cannot step into
    // a server that is being taken down.
    for (auto& stream : m_streams) {
        stream->timer.cancel();
        stream->gone = true;
    }
    // Closing a TLS connection waits for any operation under way on it, and
    // the handshake of a client that connected but never spoke (a browser's
    // speculative connection) waits on that client for ever: a shut socket
    // ends the wait at once.
    if (m_secure)
        forEachAcceptedConnection(m_port, [](int fd) { shutdown(fd, SHUT_RDWR); });
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

// Counts the server's open descriptors, so an idle connection kept alive for reuse is included
// until the server closes its end.
size_t HttpTestServer::openConnections() const
{
    size_t count = 0;
    forEachAcceptedConnection(m_port, [&](int) { ++count; });
    return count;
}

std::string HttpTestServer::url(const std::string& path) const
{
    return url("127.0.0.1", path);
}

std::string HttpTestServer::url(const std::string& host, const std::string& path) const
{
    return std::string(m_secure ? "https://" : "http://") + host + ":" + std::to_string(m_port) + path;
}

// Paths are matched whole and without the query; a second route for the same path replaces the
// first.
void HttpTestServer::route(const std::string& path, Handler handler)
{
    m_routes[path] = std::move(handler);
}

// The reply is kept by value, so each request to the path gets the same one anew, stream chunks
// included.
void HttpTestServer::route(const std::string& path, Reply reply)
{
    m_routes[path] = [reply](const Request&) { return reply; };
}

// Returns copies in order of arrival, including requests that no route answered.
std::vector<HttpTestServer::Request> HttpTestServer::requestsTo(const std::string& path) const
{
    std::vector<Request> found;
    for (const auto& request : m_requests) {
        if (request.path == path)
            found.push_back(request);
    }
    return found;
}

void HttpTestServer::handle(SoupServer*, void* rawMessage, const char* path, void*, void* data)
{
    auto* self = static_cast<HttpTestServer*>(data);
    auto* message = static_cast<SoupServerMessage*>(rawMessage);
    Request request;
    request.method = soup_server_message_get_method(message);
    request.path = path;
    if (const char* query = g_uri_get_query(soup_server_message_get_uri(message)))
        request.query = query;
    // Entries are keyed by lowered name, so of a header sent twice the later value is kept.
    soup_message_headers_foreach(
        soup_server_message_get_request_headers(message),
        [](const char* name, const char* value, gpointer headers) { (*static_cast<std::map<std::string, std::string>*>(headers))[lowered(name)] = value; },
        &request.headers);
    auto* body = soup_server_message_get_request_body(message);
    if (GBytes* bytes = soup_message_body_flatten(body)) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        request.body.assign(data ? data : "", size);
        g_bytes_unref(bytes);
    }
    // Recorded before the route is looked up, so a request answered with 404 shows up too, and a
    // handler that looks at the record finds its own request there.
    self->m_requests.push_back(request);

    auto route = self->m_routes.find(request.path);
    Reply reply = route == self->m_routes.end() ? Reply::text(404, "") : route->second(request);
    if (reply.headDelay > 0) {
        // Holds back the whole answer, head included. The extra reference keeps the message valid
        // until the delayed work has run, even if the client is gone by then.
        soup_server_message_pause(message);
        g_object_ref(message);
        // The test may end, and its server go, before the head is due; the
        // client may leave too.
        std::weak_ptr<bool> alive = self->m_alive;
        // Belongs to the signal's closure, which deletes it when the message is finalized. The
        // delayed work may read it just because it still holds its reference, so the unref has to
        // come last.
        auto* left = new bool(false);
        g_signal_connect_data(
            message, "disconnected", G_CALLBACK(+[](SoupServerMessage*, gpointer flag) { *static_cast<bool*>(flag) = true; }), left,
            [](gpointer flag, GClosure*) { delete static_cast<bool*>(flag); }, GConnectFlags(0));
        MainQueue::postAfter(reply.headDelay, [self, alive, left, message, reply]() mutable {
            // The server is checked first: once alive has expired, self points to nothing and must
            // not be used.
            if (alive.expired() || *left) {
                g_object_unref(message);
                return;
            }
            reply.headDelay = 0;
            soup_server_message_unpause(message);
            if (reply.chunks.empty() && !reply.endless) {
                answerWhole(message, reply);
            } else {
                self->startStreaming(message, reply);
            }
            g_object_unref(message);
        });
        return;
    }
    if (!reply.chunks.empty() || reply.endless) {
        self->startStreaming(message, std::move(reply));
        return;
    }
    answerWhole(message, reply);
}

void HttpTestServer::startStreaming(void* rawMessage, Reply reply)
{
    auto* message = static_cast<SoupServerMessage*>(rawMessage);
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    auto* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : reply.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    // An announced length need not match what is sent: announce 100, send chunks of 40 bytes in
    // total and cut, and the client sees a body that ends too early. Without one, chunked encoding
    // marks the end.
    if (reply.announcedLength)
        soup_message_headers_set_content_length(headers, static_cast<goffset>(*reply.announcedLength));
    else
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    // Written chunks are let go, so a long stream does not pile up here.
    soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);
    auto streaming = std::make_shared<Streaming>();
    streaming->message = message;
    streaming->reply = std::move(reply);
    streaming->dropped = m_dropped;
    g_signal_connect(message, "finished", G_CALLBACK(&Streaming::finished), streaming.get());
    // A client that goes away while the reply is paused between chunks may
    // leave without a "finished": the stream keeps the message and checks
    // its connection before each chunk.
    streaming->held = static_cast<SoupServerMessage*>(g_object_ref(message));
    // The list keeps the stream alive for as long as the server lives; the signal handler and the
    // timer hold bare pointers to it.
    m_streams.push_back(streaming);
    // Nothing goes out until the first step unpauses the message, so the head leaves together with
    // the first chunk, one chunk delay from now.
    soup_server_message_pause(message);
    streaming->schedule();
}

// Listens on a free loopback port and sends the given bytes as they are, with no HTTP library in
// between. The handler is connected before the service starts, so no connection is accepted
// without it.
RawHttpServer::RawHttpServer(std::string response)
    : m_response(std::move(response))
{
    auto* service = g_socket_service_new();
    m_service = service;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr);
    if (bound) {
        m_port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
    }
    g_object_unref(address);
    g_object_unref(loopback);
    g_signal_connect(service, "incoming", G_CALLBACK(&RawHttpServer::incoming), this);
    g_socket_service_start(service);
}

// Exchanges under way are not waited for: each has its own copy of the response and its own
// reference to the connection, and does not use the server again.
RawHttpServer::~RawHttpServer()
{
    auto* service = static_cast<GSocketService*>(m_service);
    g_socket_service_stop(service);
    g_socket_listener_close(G_SOCKET_LISTENER(service));
    g_object_unref(service);
}

std::string RawHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

namespace {

// One connection of the raw server: reads the request head (and a body of
// the announced length) without blocking, then writes the bytes and closes.
struct RawExchange {
    GSocketConnection* connection;
    // A copy that has to live until didWrite(), since the asynchronous write reads straight from
    // it.
    std::string response;
    std::string received;
    // Part of the object and not of a function's frame, because the read fills it after readMore()
    // has returned.
    char buffer[4096];

    // Finds the blank line that ends the head, then compares what follows with the announced
    // length. After "Content-Length: 5" and the blank line, "hel" gives 3 of 5 and reading goes
    // on. The name is matched in exactly this spelling; without it, or when it first appears in
    // the body, the head alone is the request. The 16 is the length of "Content-Length: ", the 4
    // that of the blank line's bytes.
    bool requestComplete() const
    {
        auto end = received.find("\r\n\r\n");
        if (end == std::string::npos)
            return false;
        auto length = received.find("Content-Length: ");
        if (length == std::string::npos || length > end)
            return true;
        size_t expected = std::stoul(received.substr(length + 16));
        return received.size() - (end + 4) >= expected;
    }

    void readMore()
    {
        g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection)), buffer, sizeof buffer, G_PRIORITY_DEFAULT, nullptr, &RawExchange::didRead, this);
    }

    static void didRead(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* self = static_cast<RawExchange*>(data);
        gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
        if (read > 0)
            self->received.append(self->buffer, static_cast<size_t>(read));
        // A read of 0 (the client closed its side) or below 0 (an error) ends the reading as well,
        // and the response is then tried anyway.
        if (read > 0 && !self->requestComplete()) {
            self->readMore();
            return;
        }
        g_output_stream_write_all_async(g_io_stream_get_output_stream(G_IO_STREAM(self->connection)), self->response.data(), self->response.size(), G_PRIORITY_DEFAULT,
            nullptr, &RawExchange::didWrite, self);
    }

    // The last step of the exchange, reached whether or not the write succeeded; it gives back the
    // connection's reference and deletes the object.
    static void didWrite(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* self = static_cast<RawExchange*>(data);
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
        g_io_stream_close(G_IO_STREAM(self->connection), nullptr, nullptr);
        g_object_unref(self->connection);
        delete self;
    }
};

}

// Hands the connection to an exchange that frees itself when done. It takes its own reference
// because the service drops its one after the signal. The count goes up on accept, before anything
// is read.
int RawHttpServer::incoming(void*, void* rawConnection, void*, void* data)
{
    auto* self = static_cast<RawHttpServer*>(data);
    ++self->m_connections;
    auto* exchange = new RawExchange { static_cast<GSocketConnection*>(g_object_ref(rawConnection)), self->m_response, {}, {} };
    exchange->readMore();
    return TRUE;
}

// Listens briefly to learn a free port and gives it up again, so that connecting to the number
// returned should be refused.
int closedPort()
{
    GSocketListener* listener = g_socket_listener_new();
    guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, nullptr);
    g_socket_listener_close(listener);
    g_object_unref(listener);
    return port;
}

// The resolver of the tests: a table of names, nothing from the network.
struct NameTable {
    // Guards names and lookups together, as GLib may call a resolver from other threads than the
    // one that runs the test.
    std::mutex mutex;
    std::map<std::string, std::string> names;
    std::vector<std::string> lookups;

    // Notes the name before looking it up, so failed lookups are on record too. Names must match
    // exactly. The caller owns the returned list and the address in it.
    GList* resolve(const char* hostname, GError** error)
    {
        std::lock_guard lock(mutex);
        lookups.push_back(hostname);
        auto found = names.find(hostname);
        if (found == names.end()) {
            g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "%s is not a test name", hostname);
            return nullptr;
        }
        return g_list_append(nullptr, g_inet_address_new_from_string(found->second.c_str()));
    }
};

// One table for the process: the resolver objects have no fields of their own and find it here, as
// does TestNames.
NameTable& nameTable()
{
    static NameTable table;
    return table;
}

}

extern "C" {

typedef struct {
    GResolver parent_instance;
} VantrelTestResolver;

typedef struct {
    GResolverClass parent_class;
} VantrelTestResolverClass;

// Defines vantrel_test_resolver_get_type() and ties in the class_init and init functions below,
// which must keep these exact names.
G_DEFINE_TYPE(VantrelTestResolver, vantrel_test_resolver, G_TYPE_RESOLVER)

static GList* testLookup(GResolver*, const gchar* hostname, GCancellable*, GError** error)
{
    return vantrel::test::nameTable().resolve(hostname, error);
}

// The flags are ignored: a lookup that asks for one address family gets whatever address was
// mapped.
static GList* testLookupWithFlags(GResolver* resolver, const gchar* hostname, GResolverNameLookupFlags, GCancellable* cancellable, GError** error)
{
    return testLookup(resolver, hostname, cancellable, error);
}

// The answer is known at once, but the task still delivers it through the main context, so the
// callback does not run inside this call. The task takes over the error, and frees the list if
// nobody collects it.
static void testLookupAsync(GResolver* resolver, const gchar* hostname, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data)
{
    GTask* task = g_task_new(resolver, cancellable, callback, data);
    GError* error = nullptr;
    GList* addresses = testLookup(resolver, hostname, cancellable, &error);
    if (addresses)
        g_task_return_pointer(task, addresses, [](gpointer list) { g_resolver_free_addresses(static_cast<GList*>(list)); });
    else
        g_task_return_error(task, error);
    g_object_unref(task);
}

static void testLookupWithFlagsAsync(GResolver* resolver, const gchar* hostname, GResolverNameLookupFlags, GCancellable* cancellable,
    GAsyncReadyCallback callback, gpointer data)
{
    testLookupAsync(resolver, hostname, cancellable, callback, data);
}

// Collects the result of both asynchronous lookups, since the one with flags ends in the same
// task; the list passes to the caller.
static GList* testLookupFinish(GResolver*, GAsyncResult* result, GError** error)
{
    return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

static gchar* testReverse(GResolver*, GInetAddress*, GCancellable*, GError** error)
{
    g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no reverse lookups in the tests");
    return nullptr;
}

static GList* testService(GResolver*, const gchar*, GCancellable*, GError** error)
{
    g_set_error(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no service lookups in the tests");
    return nullptr;
}

static void vantrel_test_resolver_class_init(VantrelTestResolverClass* klass)
{
    GResolverClass* resolver = G_RESOLVER_CLASS(klass);
    resolver->lookup_by_name = testLookup;
    resolver->lookup_by_name_async = testLookupAsync;
    resolver->lookup_by_name_finish = testLookupFinish;
    resolver->lookup_by_name_with_flags = testLookupWithFlags;
    resolver->lookup_by_name_with_flags_async = testLookupWithFlagsAsync;
    resolver->lookup_by_name_with_flags_finish = testLookupFinish;
    resolver->lookup_by_address = testReverse;
    resolver->lookup_service = testService;
}

static void vantrel_test_resolver_init(VantrelTestResolver*)
{
}

}

namespace vantrel::test {

// Keeps a reference to the resolver in place so that it can be put back. The table is emptied
// before the new one is installed, so names and lookups of an earlier test do not show. Two
// instances alive together would share that one table.
TestNames::TestNames()
    : m_previous(g_resolver_get_default())
    , m_resolver(G_RESOLVER(g_object_new(vantrel_test_resolver_get_type(), nullptr)))
{
    {
        std::lock_guard lock(nameTable().mutex);
        nameTable().names.clear();
        nameTable().lookups.clear();
    }
    g_resolver_set_default(m_resolver);
}

// GLib takes its own reference to the default resolver, so both held here can be dropped once the
// previous one is back. Aborting the sessions also cancels requests still running in either pool.
TestNames::~TestNames()
{
    g_resolver_set_default(m_previous);
    g_object_unref(m_previous);
    g_object_unref(m_resolver);
    // Connections kept alive to the test servers go with them.
    soup_session_abort(Http::session(HttpPool::foreground));
    soup_session_abort(Http::session(HttpPool::background));
}

// Takes effect for the next lookup; mapping a name again replaces its address.
void TestNames::map(const std::string& name, const std::string& address)
{
    std::lock_guard lock(nameTable().mutex);
    nameTable().names[name] = address;
}

// A copy made under the lock, in the order asked, with repeats and unknown names included.
std::vector<std::string> TestNames::lookups() const
{
    std::lock_guard lock(nameTable().mutex);
    return nameTable().lookups;
}

}
