#include "platform/Http.h"

#include "platform/LocalNetwork.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "platform/Resources.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>

namespace vantrel {

namespace {

constexpr size_t readChunkBytes = 64 * 1024;
// Pieces handed to a chunk consumer: larger, since big bodies go that way.
constexpr size_t streamedChunkBytes = 256 * 1024;

bool headerIsClean(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

HttpErrorCode codeForError(const GError* error)
{
    if (error->domain == G_RESOLVER_ERROR)
        return HttpErrorCode::cannotFindHost;
    if (error->domain == G_TLS_ERROR)
        return HttpErrorCode::secureConnectionFailed;
    if (error->domain == SOUP_SESSION_ERROR) {
        if (error->code == SOUP_SESSION_ERROR_PARSING || error->code == SOUP_SESSION_ERROR_ENCODING)
            return HttpErrorCode::connectionLost;
        return HttpErrorCode::failed;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            return HttpErrorCode::cannotConnect;
        case G_IO_ERROR_TIMED_OUT:
            return HttpErrorCode::timedOut;
        case G_IO_ERROR_PARTIAL_INPUT:
        case G_IO_ERROR_BROKEN_PIPE:
        case G_IO_ERROR_CLOSED:
        case G_IO_ERROR_NOT_CONNECTED:
            return HttpErrorCode::connectionLost;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return HttpErrorCode::cannotFindHost;
        default:
            break;
        }
    }
    return HttpErrorCode::failed;
}

// Scheme, host and port of an address, for the redirect check.
struct Origin {
    std::string scheme;
    std::string host;
    int port { -1 };

    static Origin of(GUri* uri)
    {
        Origin origin;
        if (const char* scheme = g_uri_get_scheme(uri))
            origin.scheme = scheme;
        for (auto& c : origin.scheme)
            c = static_cast<char>(g_ascii_tolower(c));
        if (const char* host = g_uri_get_host(uri))
            origin.host = host;
        for (auto& c : origin.host)
            c = static_cast<char>(g_ascii_tolower(c));
        origin.port = g_uri_get_port(uri);
        if (origin.port < 0)
            origin.port = origin.scheme == "https" ? 443 : 80;
        return origin;
    }

    friend bool operator==(const Origin&, const Origin&) = default;
};

bool isSafeMethod(const std::string& method)
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "PROPFIND" || method == "TRACE";
}

struct URIRelease {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using URIPointer = std::unique_ptr<GUri, URIRelease>;

// An http or https address with a host, or none.
URIPointer webAddress(GUri* parsed)
{
    URIPointer uri(parsed);
    if (!uri || !g_uri_get_host(uri.get()) || !*g_uri_get_host(uri.get()))
        return {};
    std::string scheme = g_uri_get_scheme(uri.get());
    for (auto& c : scheme)
        c = static_cast<char>(g_ascii_tolower(c));
    if (scheme != "http" && scheme != "https")
        return {};
    return uri;
}

std::string uriText(GUri* uri)
{
    char* text = g_uri_to_string(uri);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Called when the system's trust refused the server's certificate: accepts
// it when it chains to the request's own database and names the host that
// was asked (the address after redirects).
gboolean acceptCertificate(SoupMessage* message, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data)
{
    GUri* uri = soup_message_get_uri(message);
    const char* host = uri ? g_uri_get_host(uri) : nullptr;
    if (!host || !*host)
        return FALSE;
    int port = g_uri_get_port(uri);
    GSocketConnectable* identity = g_network_address_new(host, static_cast<guint16>(port > 0 ? port : 443));
    GTlsCertificateFlags problems = g_tls_database_verify_chain(G_TLS_DATABASE(data), certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity, nullptr,
        G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
    g_object_unref(identity);
    return problems == 0;
}

void releaseDatabase(gpointer data, GClosure*)
{
    g_object_unref(data);
}

// The session names the program in every request; a request that names
// itself otherwise keeps its own, put back as the message starts (after the
// session wrote its own).
void restoreUserAgent(SoupMessage* message, gpointer data)
{
    soup_message_headers_replace(soup_message_get_request_headers(message), "User-Agent", static_cast<const char*>(data));
}

void freeText(gpointer data, GClosure*)
{
    g_free(data);
}

// One request in flight. Held by the pending asynchronous operation (through
// a heap copy of the shared pointer) and by nobody else: the owner speaks to
// it only through its cancellation token.
struct Transfer : std::enable_shared_from_this<Transfer> {
    enum class Mode { whole, lines, chunks };

    Mode mode { Mode::whole };
    HttpRequest request;
    Http::ResponseHandler done;
    Http::LineHandlers handlers;
    Http::ChunkHandlers chunkHandlers;
    Cancellation cancellation;
    size_t cancelAction { 0 };

    SoupMessage* message { nullptr };
    GCancellable* cancellable { nullptr };
    GInputStream* stream { nullptr };
    MainQueueWork timer;
    MainQueueWork deadline;

    // The address asked now (the first, then each redirect's), the method
    // and body that go there, and the redirects followed so far.
    URIPointer uri;
    std::string method;
    std::optional<std::string> requestBody;
    int redirects { 0 };
    Origin firstOrigin;
    // A redirect left the first origin: the secret headers stay behind.
    bool secretsDropped { false };
    // Through a proxy the connection reaches the proxy, which resolves the
    // name itself: only the names are checked then.
    bool proxied { false };
    bool refusedPeer { false };
    gulong networkEvents { 0 };

    int status { 0 };
    std::string body;
    std::string finalURL;
    // Lines mode: the start of the line being read, which the next piece
    // continues; a line cut at "\r" skips the "\n" that may open that piece.
    std::string pendingLine;
    bool skipLineFeed { false };
    // A chunk was handed over and its consumer has not asked for the next.
    bool waitingForConsumer { false };
    bool timedOut { false };
    bool ownerCancelled { false };
    // The whole body was read: the connection can be closed cleanly.
    bool reachedEnd { false };
    bool ended { false };

    ~Transfer()
    {
        timer.cancel();
        deadline.cancel();
        closeStreams();
        dropMessage();
        if (cancellable)
            g_object_unref(cancellable);
    }

    void dropMessage()
    {
        if (!message)
            return;
        if (networkEvents)
            g_signal_handler_disconnect(message, networkEvents);
        networkEvents = 0;
        g_object_unref(message);
        message = nullptr;
    }

    // Lets go of a redirect's reply without reading its body: closed with a
    // cancelled cancellable of its own, so libsoup drops that connection
    // while the transfer's own cancellable stays usable.
    void dropRedirectReply()
    {
        if (stream) {
            GCancellable* closing = g_cancellable_new();
            g_cancellable_cancel(closing);
            g_input_stream_close(stream, closing, nullptr);
            g_object_unref(closing);
            g_object_unref(stream);
            stream = nullptr;
        }
        dropMessage();
    }

    // A stream given up before its end is closed with a cancelled
    // cancellable: libsoup then drops the connection instead of reading the
    // rest of the body, and the server sees the close.
    void closeStreams()
    {
        GCancellable* closing = nullptr;
        if (!reachedEnd && cancellable) {
            g_cancellable_cancel(cancellable);
            closing = cancellable;
        }
        if (stream) {
            g_input_stream_close(stream, closing, nullptr);
            g_object_unref(stream);
            stream = nullptr;
        }
    }

    void armTimer()
    {
        timer.cancel();
        std::weak_ptr<Transfer> weak = shared_from_this();
        timer = MainQueue::postAfter(request.timeoutSeconds, [weak] {
            if (auto self = weak.lock()) {
                self->timedOut = true;
                g_cancellable_cancel(self->cancellable);
            }
        });
    }

    void* holder() { return new std::shared_ptr<Transfer>(shared_from_this()); }

    static std::shared_ptr<Transfer> take(gpointer data)
    {
        auto* holder = static_cast<std::shared_ptr<Transfer>*>(data);
        auto self = std::move(*holder);
        delete holder;
        return self;
    }

    Error errorFrom(const GError* error) const
    {
        if (timedOut)
            return Http::error(HttpErrorCode::timedOut);
        return Http::error(codeForError(error));
    }

    // Ends the transfer, reporting `result` unless the owner cancelled.
    void finishWhole(Expected<HttpResponse> result)
    {
        if (ended)
            return;
        end();
        if (ownerCancelled || !done)
            return;
        auto handler = std::move(done);
        handler(std::move(result));
    }

    void finishLines(std::optional<Error> error)
    {
        if (ended)
            return;
        end();
        if (ownerCancelled || !handlers.end)
            return;
        auto handler = std::move(handlers.end);
        handlers = {};
        handler(std::move(error));
    }

    void finishChunks(std::optional<Error> error)
    {
        if (ended)
            return;
        end();
        if (ownerCancelled || !chunkHandlers.end)
            return;
        auto handler = std::move(chunkHandlers.end);
        chunkHandlers = {};
        handler(std::move(error));
    }

    void finish(std::optional<Error> error)
    {
        switch (mode) {
        case Mode::whole:
            finishWhole(error ? Expected<HttpResponse>(std::move(*error)) : Expected<HttpResponse>(HttpResponse { status, std::move(body), finalURL }));
            break;
        case Mode::lines:
            finishLines(std::move(error));
            break;
        case Mode::chunks:
            finishChunks(std::move(error));
            break;
        }
    }

    void end()
    {
        timer.cancel();
        deadline.cancel();
        cancellation.removeAction(cancelAction);
        closeStreams();
        ended = true;
    }

    void start();
    void connect();
    static void proxyAnswered(GObject* source, GAsyncResult* result, gpointer data);
    void sendMessage();
    static void networkEvent(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer data);
    bool followRedirect();
    static void sent(GObject* source, GAsyncResult* result, gpointer data);
    void readChunk();
    static void chunkRead(GObject* source, GAsyncResult* result, gpointer data);
    void takeLines(const char* bytes, size_t size);
    bool handLine(const std::string& line);
    void deliverChunk(std::string bytes);
};

void Transfer::start()
{
    // Addresses from outside (a page's pictures) are read as leniently as
    // the pages that carry them.
    int flags = SOUP_HTTP_URI_FLAGS | (request.reach != HttpReach::anyServer ? G_URI_FLAGS_PARSE_RELAXED : 0);
    uri = webAddress(g_uri_parse(request.url.c_str(), static_cast<GUriFlags>(flags), nullptr));
    std::optional<HttpErrorCode> refusal;
    if (!uri)
        refusal = HttpErrorCode::unsupportedURL;
    else if (request.reach == HttpReach::publicServers && isLocalNetworkHost(std::string_view(g_uri_get_host(uri.get()))))
        refusal = HttpErrorCode::localNetwork;
    else if (request.reach == HttpReach::sameHost && !request.peerAllowed)
        refusal = HttpErrorCode::cannotConnect;
    else if (!headerIsClean(request.method) || std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) { return !headerIsClean(header.first) || !headerIsClean(header.second); }))
        refusal = HttpErrorCode::invalidHeader;
    if (refusal) {
        // Reported from the main loop, as every other result.
        auto self = shared_from_this();
        MainQueue::post([self, code = *refusal] { self->finish(Http::error(code)); });
        return;
    }
    method = request.method;
    requestBody = request.body;
    firstOrigin = Origin::of(uri.get());

    cancellable = g_cancellable_new();
    std::weak_ptr<Transfer> weak = shared_from_this();
    cancelAction = cancellation.onCancel([weak] {
        if (auto self = weak.lock()) {
            self->ownerCancelled = true;
            self->done = nullptr;
            self->handlers = {};
            self->chunkHandlers = {};
            self->timer.cancel();
            self->deadline.cancel();
            g_cancellable_cancel(self->cancellable);
            // No read is pending while a consumer holds its chunk.
            if (self->waitingForConsumer)
                self->end();
        }
    });
    if (ownerCancelled)
        return;
    armTimer();
    if (request.totalTimeoutSeconds) {
        deadline = MainQueue::postAfter(*request.totalTimeoutSeconds, [weak] {
            auto self = weak.lock();
            if (!self || self->ended)
                return;
            self->timedOut = true;
            if (self->waitingForConsumer)
                self->finish(Http::error(HttpErrorCode::timedOut));
            else
                g_cancellable_cancel(self->cancellable);
        });
    }
    connect();
}

// Whether the address goes through a proxy decides whether the peer can be
// checked: a public-only request asks first.
void Transfer::connect()
{
    GProxyResolver* resolver = request.reach != HttpReach::anyServer ? soup_session_get_proxy_resolver(Http::session(request.pool)) : nullptr;
    if (!resolver) {
        proxied = false;
        sendMessage();
        return;
    }
    g_proxy_resolver_lookup_async(resolver, uriText(uri.get()).c_str(), cancellable, &Transfer::proxyAnswered, holder());
}

void Transfer::proxyAnswered(GObject* source, GAsyncResult* result, gpointer data)
{
    auto self = take(data);
    GError* error = nullptr;
    char** proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), result, &error);
    bool stopped = self->ended || self->ownerCancelled || g_cancellable_is_cancelled(self->cancellable);
    // Unknown counts as direct: the peer is checked.
    self->proxied = proxies && proxies[0] && g_strcmp0(proxies[0], "direct://") != 0;
    g_strfreev(proxies);
    g_clear_error(&error);
    if (self->ownerCancelled) {
        self->end();
        return;
    }
    if (stopped) {
        self->finish(self->timedOut ? Http::error(HttpErrorCode::timedOut) : Http::error(HttpErrorCode::failed));
        return;
    }
    if (self->proxied && self->request.reach == HttpReach::sameHost) {
        self->finish(Http::error(HttpErrorCode::cannotConnect));
        return;
    }
    self->sendMessage();
}

void Transfer::sendMessage()
{
    message = soup_message_new_from_uri(method.c_str(), uri.get());
    if (!message) {
        finish(Http::error(HttpErrorCode::unsupportedURL));
        return;
    }
    // Redirects are followed by followRedirect(), each address checked like
    // the first.
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    auto* headers = soup_message_get_request_headers(message);
    auto isSecret = [&](const std::string& name) {
        return secretsDropped && std::any_of(request.secretHeaders.begin(), request.secretHeaders.end(), [&](const std::string& secret) { return g_ascii_strcasecmp(secret.c_str(), name.c_str()) == 0; });
    };
    if (requestBody) {
        const char* contentType = nullptr;
        for (const auto& [name, value] : request.headers) {
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
                contentType = value.c_str();
        }
        GBytes* bytes = g_bytes_new(requestBody->data(), requestBody->size());
        soup_message_set_request_body_from_bytes(message, contentType, bytes);
        g_bytes_unref(bytes);
    }
    for (const auto& [name, value] : request.headers) {
        // A body dropped by a redirect takes its type along.
        if (!requestBody && request.body && g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            continue;
        if (!isSecret(name))
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    for (const auto& [name, value] : request.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "User-Agent") == 0)
            g_signal_connect_data(message, "starting", G_CALLBACK(restoreUserAgent), g_strdup(value.c_str()), freeText, GConnectFlags(0));
    }
    if (request.trustedCertificates)
        g_signal_connect_data(message, "accept-certificate", G_CALLBACK(acceptCertificate), g_object_ref(request.trustedCertificates.get()), releaseDatabase, GConnectFlags(0));
    if (request.reach != HttpReach::anyServer && !proxied) {
        networkEvents = g_signal_connect_data(message, "network-event", G_CALLBACK(&Transfer::networkEvent), new std::weak_ptr<Transfer>(shared_from_this()),
            [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Transfer>*>(data); }, GConnectFlags(0));
    }
    int priority = request.pool == HttpPool::background ? G_PRIORITY_LOW : G_PRIORITY_DEFAULT;
    soup_session_send_async(Http::session(request.pool), message, priority, cancellable, &Transfer::sent, holder());
}

// A connection is about to be made, or has reached its peer. The peer is
// judged before the connection is made, from the address the client is
// about to connect to: a refused one has its socket closed there, so that no
// packet of the connection ever reaches it (a local machine sees not so much
// as a SYN). Once connected, nothing of the request has been written yet:
// the peer is judged again there, so that nothing depends on the first check
// having been offered.
void Transfer::networkEvent(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer data)
{
    if (event != G_SOCKET_CLIENT_CONNECTING && event != G_SOCKET_CLIENT_CONNECTED)
        return;
    auto self = static_cast<std::weak_ptr<Transfer>*>(data)->lock();
    if (!self || self->ended)
        return;
    // The first address of such a request is the program's own.
    if (self->request.reach == HttpReach::publicRedirects && self->redirects == 0)
        return;
    const HttpPeerRule& rule = self->request.peerAllowed;
    bool allowed = false;
    if (G_IS_SOCKET_CONNECTION(connection)) {
        // Before the connection is made, this is the address it is about to
        // be made to.
        GSocketAddress* remote = g_socket_connection_get_remote_address(G_SOCKET_CONNECTION(connection), nullptr);
        if (remote && G_IS_INET_SOCKET_ADDRESS(remote)) {
            GInetAddress* address = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote));
            char* text = g_inet_address_to_string(address);
            int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(remote));
            allowed = text && (rule ? rule(text, port) : Http::isPublicPeer(text, port));
            g_free(text);
        }
        if (remote)
            g_object_unref(remote);
    }
    if (allowed)
        return;
    self->refusedPeer = true;
    // A closed socket cannot connect: the client's attempt fails before a
    // packet is sent, and the cancellation ends the transfer.
    if (event == G_SOCKET_CLIENT_CONNECTING && G_IS_SOCKET_CONNECTION(connection))
        g_socket_close(g_socket_connection_get_socket(G_SOCKET_CONNECTION(connection)), nullptr);
    g_cancellable_cancel(self->cancellable);
}

// Follows the reply when it is a redirect that libsoup itself would follow
// (303, and 301 or 302 after a POST or another unsafe method, become a GET
// without body; 301, 302, 307 and 308 of a safe method keep it) to an http
// or https address; true when the transfer went on or ended here, false
// when the reply is handed over as it is.
bool Transfer::followRedirect()
{
    guint code = soup_message_get_status(message);
    bool safe = isSafeMethod(method);
    bool asGet = code == SOUP_STATUS_SEE_OTHER || (code == SOUP_STATUS_FOUND && !safe) || (code == SOUP_STATUS_MOVED_PERMANENTLY && method == "POST");
    bool asIs = (code == SOUP_STATUS_MOVED_PERMANENTLY || code == SOUP_STATUS_FOUND || code == SOUP_STATUS_TEMPORARY_REDIRECT || code == SOUP_STATUS_PERMANENT_REDIRECT) && safe;
    if (!asGet && !asIs)
        return false;
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    if (!location)
        return false;
    URIPointer next = webAddress(g_uri_parse_relative(uri.get(), location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
    if (!next)
        return false;
    if (redirects >= request.maximumRedirects) {
        finish(Http::error(HttpErrorCode::failed));
        return true;
    }
    bool publicOnly = request.reach == HttpReach::publicServers || request.reach == HttpReach::publicRedirects;
    if (publicOnly && isLocalNetworkHost(std::string_view(g_uri_get_host(next.get())))) {
        finish(Http::error(HttpErrorCode::localNetwork));
        return true;
    }
    if (request.reach == HttpReach::sameHost && Origin::of(next.get()).host != firstOrigin.host) {
        finish(Http::error(HttpErrorCode::unsupportedURL));
        return true;
    }
    ++redirects;
    dropRedirectReply();
    if (asGet) {
        if (method != "HEAD")
            method = "GET";
        requestBody.reset();
    }
    if (!(Origin::of(next.get()) == firstOrigin))
        secretsDropped = true;
    uri = std::move(next);
    armTimer();
    connect();
    return true;
}

void Transfer::sent(GObject* source, GAsyncResult* result, gpointer data)
{
    auto self = take(data);
    GError* error = nullptr;
    self->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!self->stream || self->ownerCancelled || self->refusedPeer) {
        // A peer of the local network refused for a request held to public
        // servers says so; one outside a page's own addresses cannot be
        // reached.
        HttpErrorCode refusal = self->request.reach == HttpReach::sameHost ? HttpErrorCode::cannotConnect : HttpErrorCode::localNetwork;
        Error failure = self->refusedPeer ? Http::error(refusal) : error ? self->errorFrom(error) : Http::error(HttpErrorCode::failed);
        if (error)
            g_error_free(error);
        self->finish(failure);
        return;
    }
    if (self->followRedirect())
        return;
    self->status = static_cast<int>(soup_message_get_status(self->message));
    GUri* answered = soup_message_get_uri(self->message);
    self->finalURL = uriText(answered ? answered : self->uri.get());
    self->armTimer();
    if (self->mode == Mode::whole) {
        // A body announced past the cap is refused before any of it is read.
        auto* announced = soup_message_get_response_headers(self->message);
        if (soup_message_headers_get_encoding(announced) == SOUP_ENCODING_CONTENT_LENGTH
            && static_cast<uint64_t>(soup_message_headers_get_content_length(announced)) > self->request.maximumBodyBytes.value_or(Http::maximumBodyBytes)) {
            self->finishWhole(Http::error(HttpErrorCode::responseTooLarge));
            return;
        }
        self->readChunk();
        return;
    }
    if (self->mode == Mode::chunks) {
        HttpResponseHead head { self->status, self->finalURL, std::nullopt };
        auto* headers = soup_message_get_response_headers(self->message);
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
            head.contentLength = static_cast<int64_t>(soup_message_headers_get_content_length(headers));
        bool more = self->chunkHandlers.response ? self->chunkHandlers.response(head) : true;
        if (self->ownerCancelled) {
            self->end();
            return;
        }
        if (!more) {
            self->finishChunks(std::nullopt);
            return;
        }
        self->readChunk();
        return;
    }
    if (self->handlers.response)
        self->handlers.response(self->status);
    if (self->ownerCancelled) {
        self->end();
        return;
    }
    self->readChunk();
}

void Transfer::readChunk()
{
    size_t size = mode == Mode::chunks ? streamedChunkBytes : readChunkBytes;
    g_input_stream_read_bytes_async(stream, size, G_PRIORITY_DEFAULT, cancellable, &Transfer::chunkRead, holder());
}

void Transfer::deliverChunk(std::string bytes)
{
    // The consumer's pace, not the network's: no time-out while it works.
    timer.cancel();
    waitingForConsumer = true;
    auto self = shared_from_this();
    auto next = [self, called = std::make_shared<bool>(false)](bool more) {
        if (*called)
            return;
        *called = true;
        if (self->ended || self->ownerCancelled)
            return;
        self->waitingForConsumer = false;
        if (!more) {
            self->finishChunks(std::nullopt);
            return;
        }
        self->armTimer();
        self->readChunk();
    };
    if (chunkHandlers.chunk)
        chunkHandlers.chunk(std::move(bytes), std::move(next));
    else
        next(true);
}

void Transfer::chunkRead(GObject* source, GAsyncResult* result, gpointer data)
{
    auto self = take(data);
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!chunk || self->ownerCancelled) {
        Error failure = error ? self->errorFrom(error) : Http::error(HttpErrorCode::failed);
        if (error)
            g_error_free(error);
        if (chunk)
            g_bytes_unref(chunk);
        self->finish(failure);
        return;
    }
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    if (size == 0) {
        g_bytes_unref(chunk);
        self->reachedEnd = true;
        // The last line may end without a line break.
        if (self->mode == Mode::lines && !self->pendingLine.empty()) {
            std::string last = std::move(self->pendingLine);
            self->pendingLine.clear();
            if (!self->handLine(last))
                return;
        }
        self->finish(std::nullopt);
        return;
    }
    if (self->mode == Mode::lines) {
        std::string piece(bytes, size);
        g_bytes_unref(chunk);
        self->takeLines(piece.data(), piece.size());
        return;
    }
    if (self->mode == Mode::chunks) {
        std::string piece(bytes, size);
        g_bytes_unref(chunk);
        self->deliverChunk(std::move(piece));
        return;
    }
    self->body.append(bytes, size);
    g_bytes_unref(chunk);
    if (self->body.size() > self->request.maximumBodyBytes.value_or(Http::maximumBodyBytes)) {
        self->finishWhole(Http::error(HttpErrorCode::responseTooLarge));
        return;
    }
    self->armTimer();
    self->readChunk();
}

// Hands one line to the consumer; false when reading ends here (the
// consumer stopped, or its owner cancelled).
bool Transfer::handLine(const std::string& line)
{
    bool more = handlers.line ? handlers.line(line) : true;
    if (ownerCancelled) {
        end();
        return false;
    }
    if (!more) {
        finishLines(std::nullopt);
        return false;
    }
    return !ended;
}

// Splits what arrived into lines ("\n", "\r\n" or "\r" end one) and hands
// each over. A line is never held past the request's line limit: a server
// that sends one without end fails the transfer instead of filling memory.
void Transfer::takeLines(const char* bytes, size_t size)
{
    size_t limit = request.maximumLineBytes.value_or(Http::maximumLineBytes);
    size_t start = 0;
    if (skipLineFeed && size > 0) {
        skipLineFeed = false;
        if (bytes[0] == '\n')
            start = 1;
    }
    for (size_t index = start; index < size; ++index) {
        char c = bytes[index];
        if (c != '\n' && c != '\r')
            continue;
        size_t length = index - start;
        if (pendingLine.size() + length > limit) {
            finishLines(Http::error(HttpErrorCode::lineTooLong));
            return;
        }
        pendingLine.append(bytes + start, length);
        std::string line = std::move(pendingLine);
        pendingLine.clear();
        start = index + 1;
        if (c == '\r') {
            if (start < size) {
                if (bytes[start] == '\n')
                    ++start;
            } else {
                skipLineFeed = true;
            }
            index = start - 1;
        }
        if (!handLine(line))
            return;
    }
    if (start < size) {
        if (pendingLine.size() + (size - start) > limit) {
            finishLines(Http::error(HttpErrorCode::lineTooLong));
            return;
        }
        pendingLine.append(bytes + start, size - start);
    }
    armTimer();
    readChunk();
}

std::string errorMessage(HttpErrorCode code)
{
    switch (code) {
    case HttpErrorCode::unsupportedURL:
        return L("URL non prise en charge.");
    case HttpErrorCode::cannotFindHost:
        return L("Un serveur avec le nom d'hôte indiqué est introuvable.");
    case HttpErrorCode::cannotConnect:
        return L("Impossible de se connecter au serveur.");
    case HttpErrorCode::timedOut:
        return L("La requête a expiré.");
    case HttpErrorCode::connectionLost:
        return L("La connexion réseau a été perdue.");
    case HttpErrorCode::secureConnectionFailed:
        return L("Une erreur SSL s'est produite et une connexion sécurisée au serveur ne peut pas être établie.");
    case HttpErrorCode::responseTooLarge:
        return L("La réponse du serveur est trop volumineuse.");
    case HttpErrorCode::invalidHeader:
        return L("La requête contient un en-tête non valide.");
    case HttpErrorCode::lineTooLong:
        return L("Le serveur a envoyé une ligne trop longue : la lecture de sa réponse a été interrompue.");
    case HttpErrorCode::localNetwork:
        return L("Le serveur est sur le réseau local : la requête a été refusée.");
    case HttpErrorCode::failed:
        break;
    }
    return L("La connexion au serveur a échoué.");
}

}

SoupSession* Http::session(HttpPool pool)
{
    // No cookie jar and no cache: nothing is sent or kept but what each
    // request carries. No I/O time-out of the session's own: each request has
    // its own, so a model that thinks for minutes is not cut after one.
    static SoupSession* foreground = soup_session_new_with_options("timeout", 0u, "max-conns-per-host", 6, "user-agent", userAgent().c_str(), nullptr);
    static SoupSession* background = soup_session_new_with_options("timeout", 0u, "idle-timeout", 30u, "max-conns", 8, "max-conns-per-host", 2, "user-agent",
        userAgent().c_str(), nullptr);
    return pool == HttpPool::background ? background : foreground;
}

std::string Http::userAgent()
{
    return "Vantrel/" + Resources::version();
}

bool Http::isPublicPeer(const std::string& address, int)
{
    // The host reading refuses what names this computer and the local
    // network; the registries' ranges refuse the rest of what no public
    // server has (documentation, benchmarking, broadcast, reserved and
    // tunnelling addresses, multicast), and an IPv6 address that carries an
    // IPv4 one (mapped, compatible, NAT64, 6to4) is judged by that one.
    if (isLocalNetworkHost(std::string_view(address)))
        return false;
    return isGloballyReachableAddress(address);
}

void Http::lookUp(const std::string& host, std::function<void(std::vector<std::string>)> done, Cancellation cancellation)
{
    struct Lookup {
        std::function<void(std::vector<std::string>)> done;
        Cancellation cancellation;
        size_t cancelAction { 0 };
        GCancellable* cancellable { g_cancellable_new() };
        ~Lookup() { g_object_unref(cancellable); }
    };
    auto* lookup = new Lookup { std::move(done), std::move(cancellation) };
    GCancellable* cancellable = lookup->cancellable;
    lookup->cancelAction = lookup->cancellation.onCancel([cancellable] { g_cancellable_cancel(cancellable); });
    // An address in brackets, as a URL writes an IPv6 one, stands for itself.
    std::string name = host;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    GResolver* resolver = g_resolver_get_default();
    g_resolver_lookup_by_name_async(resolver, name.c_str(), cancellable, [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Lookup> lookup(static_cast<Lookup*>(data));
        GList* found = g_resolver_lookup_by_name_finish(G_RESOLVER(source), result, nullptr);
        std::vector<std::string> addresses;
        for (GList* item = found; item; item = item->next) {
            char* text = g_inet_address_to_string(G_INET_ADDRESS(item->data));
            if (text)
                addresses.emplace_back(text);
            g_free(text);
        }
        if (found)
            g_resolver_free_addresses(found);
        lookup->cancellation.removeAction(lookup->cancelAction);
        if (lookup->cancellation.isCancelled() || !lookup->done)
            return;
        lookup->done(std::move(addresses));
    }, lookup);
    g_object_unref(resolver);
}

Error Http::error(HttpErrorCode code)
{
    return Error::make(static_cast<int>(code), errorMessage(code));
}

void Http::send(HttpRequest request, ResponseHandler done, Cancellation cancellation)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->mode = Transfer::Mode::whole;
    transfer->request = std::move(request);
    transfer->done = std::move(done);
    transfer->cancellation = std::move(cancellation);
    transfer->start();
}

void Http::streamChunks(HttpRequest request, ChunkHandlers handlers, Cancellation cancellation)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->mode = Transfer::Mode::chunks;
    transfer->request = std::move(request);
    transfer->chunkHandlers = std::move(handlers);
    transfer->cancellation = std::move(cancellation);
    transfer->start();
}

std::shared_ptr<GTlsDatabase> Http::trust(GTlsDatabase* database)
{
    if (!database)
        return {};
    return std::shared_ptr<GTlsDatabase>(static_cast<GTlsDatabase*>(g_object_ref(database)), [](GTlsDatabase* held) { g_object_unref(held); });
}

void Http::streamLines(HttpRequest request, LineHandlers handlers, Cancellation cancellation)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->mode = Transfer::Mode::lines;
    transfer->request = std::move(request);
    transfer->handlers = std::move(handlers);
    transfer->cancellation = std::move(cancellation);
    transfer->start();
}

std::optional<std::string> Http::appendingPathComponent(const std::string& base, const std::string& component)
{
    GUri* uri = g_uri_parse(base.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri)
        return std::nullopt;
    std::string path = g_uri_get_path(uri);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += component;
    GUri* joined = g_uri_build(g_uri_get_flags(uri), g_uri_get_scheme(uri), g_uri_get_userinfo(uri), g_uri_get_host(uri), g_uri_get_port(uri), path.c_str(),
        g_uri_get_query(uri), g_uri_get_fragment(uri));
    char* text = g_uri_to_string(joined);
    std::string result(text);
    g_free(text);
    g_uri_unref(joined);
    g_uri_unref(uri);
    return result;
}

}
