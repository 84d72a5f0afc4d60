// The program's HTTP client: one shared libsoup session (no cookie jar, no
// cache, no proxy for the loopback), a time-out per request, whole replies or
// replies read line by line (NDJSON, server-sent events), and cancellation.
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
};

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
    // The shared session, created on first use.
    static SoupSession* session();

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
