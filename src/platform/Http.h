// The program's one HTTP client: libsoup sessions without cookie jar or
// cache, a time-out per request, whole replies (with a cap), replies read
// line by line (NDJSON, server-sent events) or piece by piece, and
// cancellation. Redirects are followed here, one by one, so that each new
// address passes the same checks as the first. A request for an address
// that came from outside (a page's icon, a picture a search found) is made
// with HttpReach::publicServers: it reaches only public servers, by name
// and by the address each connection actually reached (or, for what a local
// page names on its own host, with HttpReach::sameHost).
// Everything runs on the main thread: requests are started there and every
// result comes back there, from the main loop, never from inside the call.
#pragma once

#include "platform/Cancellation.h"
#include "platform/Error.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _SoupSession SoupSession;
typedef struct _GTlsDatabase GTlsDatabase;

namespace vantrel {

// Codes of the errors the client reports, with the domain "Vantrel". Their
// messages are French and never carry a header value or a request body.
enum class HttpErrorCode : int {
    unsupportedURL = 100,
    cannotFindHost,
    cannotConnect,
    timedOut,
    connectionLost,
    secureConnectionFailed,
    responseTooLarge,
    invalidHeader,
    failed,
    lineTooLong,
    // A request that may reach public servers only met an address of this
    // computer or the local network (by its name, a redirect's, or the
    // address a connection reached), and was stopped there.
    localNetwork,
};

// Which servers a request may reach.
enum class HttpReach {
    // Any server: addresses the user set (a model server on this computer)
    // or the program's own (the release site).
    anyServer,
    // Public servers only, for addresses that came from outside: the host of
    // the address and of every redirect must not name this computer or the
    // local network, and the address each connection reaches must pass the
    // peer rule before a byte of the request is written (a public name that
    // resolves into the local network is refused too). Through a proxy only
    // the names can be checked.
    publicServers,
    // The host of the address only, for an address that a page on this
    // computer or the local network gave about itself (its icon): every
    // redirect must keep the host name, and the address each connection
    // reaches must pass the request's peer rule (required) before a byte of
    // the request is written. A proxy would hide the peer: the request is
    // refused when one would carry it.
    sameHost,
    // The address as given (the program's own service, as anyServer), then
    // public servers only: every redirect, which the service chooses, is
    // held to the rules of publicServers, its name and the address each of
    // its connections reaches.
    publicRedirects,
};

// Whether a connection may go on with the peer it reached: an IPv4 or IPv6
// address in text form, and its port.
using HttpPeerRule = std::function<bool(const std::string& address, int port)>;

// Which connection pool carries a request. Background requests (pictures,
// icons) share a small pool of their own, so that many of them never hold
// up the program's other requests.
enum class HttpPool { foreground, background };

struct HttpRequest {
    std::string method { "GET" };
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // The request fails with a time-out when nothing arrives for this long.
    double timeoutSeconds { 60 };
    // Headers that carry a secret (an API key). They are dropped when a
    // redirect leaves the request's origin, and no error text names them.
    std::vector<std::string> secretHeaders;
    // The longest whole reply send() reads; none means maximumBodyBytes.
    std::optional<size_t> maximumBodyBytes;
    // The longest line streamLines() hands over; none means
    // maximumLineBytes. A longer line fails the transfer.
    std::optional<size_t> maximumLineBytes;
    // Certificates that chain to this database are trusted besides the
    // system's (tests give their own certificate authority); none trusts
    // the system's only. Made by Http::trust().
    std::shared_ptr<GTlsDatabase> trustedCertificates;
    HttpReach reach { HttpReach::anyServer };
    // The peer rule of a publicServers request, none being
    // Http::isPublicPeer (tests admit their servers on 127.0.0.1 by port
    // through it); that of a sameHost request, which without one reaches
    // nothing.
    HttpPeerRule peerAllowed;
    // The most redirects followed; one more fails the request.
    int maximumRedirects { 20 };
    // The whole exchange, redirects and body included, fails after this
    // long, besides the time-out on silence above.
    std::optional<double> totalTimeoutSeconds;
    HttpPool pool { HttpPool::foreground };
};

struct HttpResponse {
    int status { 0 };
    std::string body;
    // The address that answered, after redirects.
    std::string url;
};

// What arrives before the body: the status, the address that answered after
// redirects, and the announced length when the reply carries one.
struct HttpResponseHead {
    int status { 0 };
    std::string url;
    std::optional<int64_t> contentLength;
};

class Http {
public:
    // The pool's shared session, created on first use.
    static SoupSession* session(HttpPool pool = HttpPool::foreground);
    // How the program names itself to servers: "Vantrel/<version>".
    static std::string userAgent();

    // The default peer rule of publicServers requests: any address outside
    // this computer and the local network that is globally reachable
    // (loopback, private, link-local, unique-local, unspecified, multicast
    // and the other special-purpose ranges that are not globally reachable
    // are refused, and an IPv6 address that carries an IPv4 one is judged
    // by that one; see isGloballyReachableAddress).
    static bool isPublicPeer(const std::string& address, int port);

    // The addresses, in text form, that a host name stands for now, looked
    // up as the client's connections look them up (an address stands for
    // itself); none when the name is not found. `done` runs once, from the
    // main loop, unless `cancellation` is cancelled first.
    static void lookUp(const std::string& host, std::function<void(std::vector<std::string> addresses)> done, Cancellation cancellation = Cancellation());

    // The longest whole reply read by send() unless the request says
    // otherwise; a longer one fails.
    static constexpr size_t maximumBodyBytes = 32u << 20;
    // The longest line read by streamLines() unless the request says
    // otherwise: far above a line of a model stream or a progress report,
    // so only a broken or hostile server reaches it.
    static constexpr size_t maximumLineBytes = 1u << 20;

    using ResponseHandler = std::function<void(Expected<HttpResponse>)>;

    // Sends the request and reads the whole reply. `done` runs once, unless
    // `cancellation` is cancelled first: then it never runs and the
    // connection is closed.
    static void send(HttpRequest request, ResponseHandler done, Cancellation cancellation = Cancellation());

    struct LineHandlers {
        // Once, when the reply's head has arrived.
        std::function<void(int status)> response;
        // Each line of the body, its line break removed ("\n", "\r\n" or
        // "\r"); returning false stops reading. A line longer than the
        // request's line limit ends the transfer with lineTooLong.
        std::function<bool(const std::string& line)> line;
        // Once at the end: none when the body ended or reading was stopped,
        // else the error that cut it (a refused connection, a time-out, a
        // connection lost mid-way).
        std::function<void(std::optional<Error> error)> end;
    };

    // Sends the request and hands over its reply line by line. A stop, a
    // cancellation or the end closes the connection; after a cancellation
    // no handler runs.
    static void streamLines(HttpRequest request, LineHandlers handlers, Cancellation cancellation = Cancellation());

    struct ChunkHandlers {
        // Once, when the reply's head has arrived; returning false stops
        // before any of the body is read.
        std::function<bool(const HttpResponseHead& head)> response;
        // Each piece of the body as it arrives. Nothing more is read until
        // `next` is called, on the main thread, now or later: with true to
        // read on (the time-out counts again from then), with false to stop.
        // A slow consumer holds the transfer back this way instead of piling
        // the body up in memory.
        std::function<void(std::string bytes, std::function<void(bool more)> next)> chunk;
        // Once at the end, as for lines.
        std::function<void(std::optional<Error> error)> end;
    };

    // Sends the request and hands over its body piece by piece, for bodies
    // of any length (no maximumBodyBytes here: the consumer sets its own).
    static void streamChunks(HttpRequest request, ChunkHandlers handlers, Cancellation cancellation = Cancellation());

    // A database to trust for HttpRequest::trustedCertificates (a new
    // reference is taken).
    static std::shared_ptr<GTlsDatabase> trust(GTlsDatabase* database);

    // Appends a path component to a base address, with one "/" between them,
    // keeping the base's query ("http://h:1/v1" + "models" gives
    // "http://h:1/v1/models"). None when the base is not an absolute address.
    static std::optional<std::string> appendingPathComponent(const std::string& base, const std::string& component);

    static Error error(HttpErrorCode code);
};

}
