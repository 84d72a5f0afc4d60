#include "platform/Http.h"

#include "platform/Localize.h"
#include "platform/MainQueue.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "0"
#endif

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

// What the "restarted" handler needs to drop secret headers on a redirect
// that leaves the first origin. Owned by the signal connection.
struct RedirectGuard {
    Origin origin;
    std::vector<std::string> secretHeaders;
};

void messageRestarted(SoupMessage* message, gpointer data)
{
    auto* guard = static_cast<RedirectGuard*>(data);
    GUri* uri = soup_message_get_uri(message);
    if (uri && Origin::of(uri) == guard->origin)
        return;
    auto* headers = soup_message_get_request_headers(message);
    for (const auto& name : guard->secretHeaders)
        soup_message_headers_remove(headers, name.c_str());
}

void freeRedirectGuard(gpointer data, GClosure*)
{
    delete static_cast<RedirectGuard*>(data);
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

std::string addressOf(SoupMessage* message)
{
    GUri* uri = soup_message_get_uri(message);
    if (!uri)
        return {};
    char* text = g_uri_to_string(uri);
    std::string address = text ? text : "";
    g_free(text);
    return address;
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
        closeStreams();
        if (message)
            g_object_unref(message);
        if (cancellable)
            g_object_unref(cancellable);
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
        cancellation.removeAction(cancelAction);
        closeStreams();
        ended = true;
    }

    void start();
    static void sent(GObject* source, GAsyncResult* result, gpointer data);
    void readChunk();
    static void chunkRead(GObject* source, GAsyncResult* result, gpointer data);
    void takeLines(const char* bytes, size_t size);
    bool handLine(const std::string& line);
    void deliverChunk(std::string bytes);
};

void Transfer::start()
{
    std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(g_uri_parse(request.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr), &g_uri_unref);
    bool usable = uri && g_uri_get_host(uri.get()) && *g_uri_get_host(uri.get());
    if (usable) {
        std::string scheme = g_uri_get_scheme(uri.get());
        for (auto& c : scheme)
            c = static_cast<char>(g_ascii_tolower(c));
        usable = scheme == "http" || scheme == "https";
    }
    std::optional<HttpErrorCode> refusal;
    if (!usable)
        refusal = HttpErrorCode::unsupportedURL;
    else if (!headerIsClean(request.method) || std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) { return !headerIsClean(header.first) || !headerIsClean(header.second); }))
        refusal = HttpErrorCode::invalidHeader;
    if (refusal) {
        // Reported from the main loop, as every other result.
        auto self = shared_from_this();
        MainQueue::post([self, code = *refusal] { self->finish(Http::error(code)); });
        return;
    }

    message = soup_message_new_from_uri(request.method.c_str(), uri.get());
    auto* headers = soup_message_get_request_headers(message);
    if (request.body) {
        const char* contentType = nullptr;
        for (const auto& [name, value] : request.headers) {
            if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
                contentType = value.c_str();
        }
        GBytes* bytes = g_bytes_new(request.body->data(), request.body->size());
        soup_message_set_request_body_from_bytes(message, contentType, bytes);
        g_bytes_unref(bytes);
    }
    for (const auto& [name, value] : request.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    if (!request.secretHeaders.empty()) {
        auto* guard = new RedirectGuard { Origin::of(uri.get()), request.secretHeaders };
        g_signal_connect_data(message, "restarted", G_CALLBACK(messageRestarted), guard, freeRedirectGuard, GConnectFlags(0));
    }
    for (const auto& [name, value] : request.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "User-Agent") == 0)
            g_signal_connect_data(message, "starting", G_CALLBACK(restoreUserAgent), g_strdup(value.c_str()), freeText, GConnectFlags(0));
    }
    if (request.trustedCertificates)
        g_signal_connect_data(message, "accept-certificate", G_CALLBACK(acceptCertificate), g_object_ref(request.trustedCertificates.get()), releaseDatabase, GConnectFlags(0));

    cancellable = g_cancellable_new();
    std::weak_ptr<Transfer> weak = shared_from_this();
    cancelAction = cancellation.onCancel([weak] {
        if (auto self = weak.lock()) {
            self->ownerCancelled = true;
            self->done = nullptr;
            self->handlers = {};
            self->chunkHandlers = {};
            self->timer.cancel();
            g_cancellable_cancel(self->cancellable);
            // No read is pending while a consumer holds its chunk.
            if (self->waitingForConsumer)
                self->end();
        }
    });
    if (ownerCancelled)
        return;
    armTimer();
    soup_session_send_async(Http::session(), message, G_PRIORITY_DEFAULT, cancellable, &Transfer::sent, holder());
}

void Transfer::sent(GObject* source, GAsyncResult* result, gpointer data)
{
    auto self = take(data);
    GError* error = nullptr;
    self->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
    if (!self->stream || self->ownerCancelled) {
        Error failure = error ? self->errorFrom(error) : Http::error(HttpErrorCode::failed);
        if (error)
            g_error_free(error);
        self->finish(failure);
        return;
    }
    self->status = static_cast<int>(soup_message_get_status(self->message));
    self->finalURL = addressOf(self->message);
    self->armTimer();
    if (self->mode == Mode::whole) {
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
    case HttpErrorCode::failed:
        break;
    }
    return L("La connexion au serveur a échoué.");
}

}

SoupSession* Http::session()
{
    // No cookie jar and no cache: nothing is sent or kept but what each
    // request carries. No I/O time-out of the session's own: each request has
    // its own, so a model that thinks for minutes is not cut after one.
    static SoupSession* shared = soup_session_new_with_options("timeout", 0u, "max-conns-per-host", 6, "user-agent", "Vantrel/" VANTREL_VERSION, nullptr);
    return shared;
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
