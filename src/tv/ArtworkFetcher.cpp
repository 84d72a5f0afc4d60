#include "tv/ArtworkFetcher.h"

#include "platform/LocalNetwork.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <set>

namespace vantrel {

namespace {

constexpr gsize readChunkBytes = 64 * 1024;

struct URIRelease {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using URIPointer = std::unique_ptr<GUri, URIRelease>;

constexpr GUriFlags uriFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED);

std::string lowered(const char* text)
{
    std::string result = text ? text : "";
    for (auto& c : result)
        c = static_cast<char>(g_ascii_tolower(c));
    return result;
}

// The address when it may be requested at all: an http or https URL whose
// host is not a name or address of this computer or the local network.
URIPointer requestableURI(const std::string& url, GUri* base = nullptr)
{
    GUri* parsed = base ? g_uri_parse_relative(base, url.c_str(), uriFlags, nullptr) : g_uri_parse(url.c_str(), uriFlags, nullptr);
    URIPointer uri(parsed);
    if (!uri)
        return {};
    std::string scheme = lowered(g_uri_get_scheme(uri.get()));
    if (scheme != "http" && scheme != "https")
        return {};
    const char* host = g_uri_get_host(uri.get());
    if (!host || isLocalNetworkHost(std::string_view(host)))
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

bool isRedirect(guint status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One download, from its first address through its redirects to its body.
// Held by the pending asynchronous call (through a heap copy of the shared
// pointer) and by nobody else.
struct Transfer : std::enable_shared_from_this<Transfer> {
    ArtworkFetcher::Configuration configuration;
    size_t minBytes { 0 };
    ArtworkFetcher::DataHandler done;

    URIPointer uri;
    int redirects { 0 };
    GCancellable* cancellable { g_cancellable_new() };
    SoupMessage* message { nullptr };
    gulong networkEvents { 0 };
    GInputStream* stream { nullptr };
    MainQueueWork timer;
    // Through a proxy the connection reaches the proxy, which resolves the
    // name itself: only the names are checked then.
    bool proxied { false };
    bool refusedPeer { false };
    bool ended { false };
    std::string body;

    ~Transfer()
    {
        timer.cancel();
        dropMessage();
        g_object_unref(cancellable);
    }

    void* holder() { return new std::shared_ptr<Transfer>(shared_from_this()); }
    static std::shared_ptr<Transfer> take(gpointer data)
    {
        auto* holder = static_cast<std::shared_ptr<Transfer>*>(data);
        auto self = std::move(*holder);
        delete holder;
        return self;
    }

    // A body given up before its end is closed with a cancelled
    // cancellable: libsoup then drops the connection rather than reading
    // the rest.
    void closeStream()
    {
        if (!stream)
            return;
        GCancellable* closing = g_cancellable_new();
        g_cancellable_cancel(closing);
        g_input_stream_close(stream, closing, nullptr);
        g_object_unref(closing);
        g_object_unref(stream);
        stream = nullptr;
    }

    void dropMessage()
    {
        closeStream();
        if (message) {
            if (networkEvents)
                g_signal_handler_disconnect(message, networkEvents);
            networkEvents = 0;
            g_object_unref(message);
            message = nullptr;
        }
    }

    void finish(std::optional<std::string> result)
    {
        if (ended)
            return;
        ended = true;
        timer.cancel();
        g_cancellable_cancel(cancellable);
        dropMessage();
        if (auto handler = std::move(done))
            handler(std::move(result));
    }

    void start()
    {
        std::weak_ptr<Transfer> weak = shared_from_this();
        timer = MainQueue::postAfter(configuration.timeoutSeconds, [weak] {
            if (auto self = weak.lock())
                self->finish(std::nullopt);
        });
        askProxy();
    }

    // Whether this address goes through a proxy decides whether the peer
    // address can be checked.
    void askProxy()
    {
        GProxyResolver* resolver = soup_session_get_proxy_resolver(ArtworkFetcher::session());
        if (!resolver) {
            proxied = false;
            send();
            return;
        }
        g_proxy_resolver_lookup_async(resolver, uriText(uri.get()).c_str(), cancellable, &Transfer::proxyAnswered, holder());
    }

    static void proxyAnswered(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto self = take(data);
        GError* error = nullptr;
        char** proxies = g_proxy_resolver_lookup_finish(G_PROXY_RESOLVER(source), result, &error);
        if (self->ended) {
            g_strfreev(proxies);
            g_clear_error(&error);
            return;
        }
        // Unknown counts as direct: the peer is checked.
        self->proxied = proxies && proxies[0] && g_strcmp0(proxies[0], "direct://") != 0;
        g_strfreev(proxies);
        g_clear_error(&error);
        self->send();
    }

    void send()
    {
        message = soup_message_new_from_uri("GET", uri.get());
        if (!message) {
            finish(std::nullopt);
            return;
        }
        // Redirects are followed here, each address checked like the first.
        soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
        auto* headers = soup_message_get_request_headers(message);
        soup_message_headers_replace(headers, "User-Agent", ArtworkFetcher::userAgent);
        soup_message_headers_replace(headers, "Accept-Language", ArtworkFetcher::acceptLanguage);
        networkEvents = g_signal_connect_data(message, "network-event", G_CALLBACK(&Transfer::networkEvent),
            new std::weak_ptr<Transfer>(shared_from_this()), [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<Transfer>*>(data); },
            GConnectFlags(0));
        soup_session_send_async(ArtworkFetcher::session(), message, G_PRIORITY_LOW, cancellable, &Transfer::sent, holder());
    }

    // A new connection has reached its peer; nothing of the request has
    // been written yet.
    static void networkEvent(SoupMessage*, GSocketClientEvent event, GIOStream* connection, gpointer data)
    {
        if (event != G_SOCKET_CLIENT_CONNECTED)
            return;
        auto self = static_cast<std::weak_ptr<Transfer>*>(data)->lock();
        if (!self || self->proxied || self->ended)
            return;
        bool allowed = false;
        if (G_IS_SOCKET_CONNECTION(connection)) {
            GSocketAddress* remote = g_socket_connection_get_remote_address(G_SOCKET_CONNECTION(connection), nullptr);
            if (remote && G_IS_INET_SOCKET_ADDRESS(remote)) {
                GInetAddress* address = g_inet_socket_address_get_address(G_INET_SOCKET_ADDRESS(remote));
                char* text = g_inet_address_to_string(address);
                int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(remote));
                allowed = text && self->configuration.peerAllowed && self->configuration.peerAllowed(text, port);
                g_free(text);
            }
            if (remote)
                g_object_unref(remote);
        }
        if (!allowed) {
            self->refusedPeer = true;
            g_cancellable_cancel(self->cancellable);
        }
    }

    static void sent(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto self = take(data);
        GError* error = nullptr;
        GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        g_clear_error(&error);
        if (self->ended || self->refusedPeer || !stream) {
            if (stream) {
                self->stream = stream;
                self->closeStream();
            }
            self->finish(std::nullopt);
            return;
        }
        self->stream = stream;
        self->received();
    }

    void received()
    {
        guint status = soup_message_get_status(message);
        if (isRedirect(status)) {
            const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
            URIPointer next = location && redirects < configuration.maximumRedirects ? requestableURI(location, uri.get()) : URIPointer();
            if (!next) {
                finish(std::nullopt);
                return;
            }
            ++redirects;
            dropMessage();
            uri = std::move(next);
            askProxy();
            return;
        }
        if (status >= 400) {
            finish(std::nullopt);
            return;
        }
        goffset declared = soup_message_headers_get_content_length(soup_message_get_response_headers(message));
        if (declared >= static_cast<goffset>(configuration.maximumBytes)) {
            finish(std::nullopt);
            return;
        }
        readChunk();
    }

    void readChunk()
    {
        g_input_stream_read_bytes_async(stream, readChunkBytes, G_PRIORITY_LOW, cancellable, &Transfer::chunkRead, holder());
    }

    static void chunkRead(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto self = take(data);
        GError* error = nullptr;
        GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
        g_clear_error(&error);
        if (self->ended || !chunk) {
            if (chunk)
                g_bytes_unref(chunk);
            self->finish(std::nullopt);
            return;
        }
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
        if (size == 0) {
            g_bytes_unref(chunk);
            // The whole body was read: the connection stays usable.
            g_input_stream_close(self->stream, nullptr, nullptr);
            g_object_unref(self->stream);
            self->stream = nullptr;
            if (self->body.size() <= self->minBytes)
                self->finish(std::nullopt);
            else
                self->finish(std::move(self->body));
            return;
        }
        // The cap stops the read itself: nothing past it is taken in.
        if (self->body.size() + size >= self->configuration.maximumBytes) {
            g_bytes_unref(chunk);
            self->finish(std::nullopt);
            return;
        }
        self->body.append(bytes, size);
        g_bytes_unref(chunk);
        self->readChunk();
    }
};

// One icon choice: its candidates looked at one after another.
struct Pick : std::enable_shared_from_this<Pick> {
    ArtworkFetcher fetcher;
    std::vector<std::string> candidates;
    ArtworkFetcher::ImageHandler done;
    size_t next { 0 };
    std::set<std::string> seen;
    std::optional<DecodedArtwork> best;

    explicit Pick(ArtworkFetcher configuredFetcher)
        : fetcher(std::move(configuredFetcher))
    {
    }

    void finish(std::optional<DecodedArtwork> chosen)
    {
        auto handler = std::move(done);
        if (handler)
            handler(chosen ? makeTVImage(std::move(*chosen)) : TVImage());
    }

    void step()
    {
        size_t limit = std::min(ArtworkFetcher::pickLimit, candidates.size());
        while (next < limit) {
            std::string candidate = candidates[next++];
            // A repeat still uses up its place among the twelve.
            if (!seen.insert(candidate).second)
                continue;
            auto self = shared_from_this();
            fetcher.fetch(candidate, ArtworkFetcher::candidateMinimumBytes, [self, candidate](std::optional<std::string> body) {
                if (!body) {
                    self->step();
                    return;
                }
                self->decode(candidate, std::move(*body));
            });
            return;
        }
        finish(std::move(best));
    }

    void decode(const std::string& candidate, std::string body)
    {
        auto self = shared_from_this();
        auto limits = fetcher.configuration().iconLimits;
        bool namedAsVector = hasSVGExtension(candidate);
        // The pick itself is let go on the main thread only.
        artworkQueue().submit([self, limits, namedAsVector, body = std::move(body)]() mutable {
            auto decoded = std::make_shared<std::optional<DecodedArtwork>>(decodeArtwork(body, limits, namedAsVector));
            body.clear();
            body.shrink_to_fit();
            MainQueue::post([self = std::move(self), decoded] { self->consider(std::move(*decoded)); });
        });
    }

    void consider(std::optional<DecodedArtwork> decoded)
    {
        if (!decoded) {
            step();
            return;
        }
        if (decoded->isVector || decoded->pixelSide >= ArtworkFetcher::finalIconSide) {
            finish(std::move(decoded));
            return;
        }
        if (decoded->pixelSide >= ArtworkFetcher::smallestIconSide && (!best || decoded->pixelSide > best->pixelSide))
            best = std::move(decoded);
        step();
    }
};

}

ArtworkFetcher::ArtworkFetcher()
    : ArtworkFetcher(Configuration {})
{
}

ArtworkFetcher::ArtworkFetcher(Configuration configuration)
    : m_configuration(std::move(configuration))
{
}

bool ArtworkFetcher::isPublicPeer(const std::string& address, int)
{
    if (isLocalNetworkHost(std::string_view(address)))
        return false;
    GInetAddress* parsed = g_inet_address_new_from_string(address.c_str());
    if (!parsed)
        return false;
    bool local = g_inet_address_get_is_any(parsed) || g_inet_address_get_is_loopback(parsed) || g_inet_address_get_is_link_local(parsed)
        || g_inet_address_get_is_site_local(parsed) || g_inet_address_get_is_multicast(parsed);
    g_object_unref(parsed);
    return !local;
}

SoupSession* ArtworkFetcher::session()
{
    // No cookie jar and no cache are added: nothing is sent or kept but
    // what each request carries. The session's own time-out is off; each
    // download has its own for the whole exchange.
    static SoupSession* shared
        = soup_session_new_with_options("timeout", 0u, "idle-timeout", 30u, "max-conns", 8, "max-conns-per-host", 2, "user-agent", userAgent, nullptr);
    return shared;
}

void ArtworkFetcher::fetch(const std::string& url, size_t minBytes, DataHandler done) const
{
    auto uri = requestableURI(url);
    if (!uri) {
        // Refused without a request; answered from the main loop as every
        // other result.
        MainQueue::post([done = std::move(done)] {
            if (done)
                done(std::nullopt);
        });
        return;
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->configuration = m_configuration;
    transfer->minBytes = minBytes;
    transfer->done = std::move(done);
    transfer->uri = std::move(uri);
    transfer->start();
}

void ArtworkFetcher::bestIconImage(std::vector<std::string> candidates, ImageHandler done) const
{
    auto pick = std::make_shared<Pick>(*this);
    pick->candidates = std::move(candidates);
    pick->done = std::move(done);
    if (pick->candidates.empty()) {
        MainQueue::post([pick] { pick->finish(std::nullopt); });
        return;
    }
    pick->step();
}

}
