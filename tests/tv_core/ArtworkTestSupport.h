// What the artwork tests share: made-up public names that a resolver of the
// test sends to 127.0.0.1 (so no request leaves the machine and the name
// checks still see public names), small web servers on 127.0.0.1 over HTTP
// or HTTPS that serve scripted replies and remember every request, and
// pictures made on the spot (PNG, JPEG, SVG, and a PNG that declares
// 30000 × 30000 pixels in a few kilobytes).
#pragma once

#include "HttpTestServer.h"
#include "TVCoreTestSupport.h"

#include "tv/ArtworkFetcher.h"

#include <libsoup/soup.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vantrel::test {

// A web server on 127.0.0.1, plain or HTTPS (with the test certificate of
// the made-up names, trusted by the artwork session).
class ArtworkServer {
public:
    struct Request {
        std::string path;
        std::string query;
        std::map<std::string, std::string> headers; // Names lower-cased.
        std::string header(const std::string& name) const;
        // A query item, decoded.
        std::string item(const std::string& name) const;
    };

    struct Reply {
        int status { 200 };
        std::string contentType { "application/octet-stream" };
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        // Sent without a length, in chunks, and never ended.
        bool endless { false };
        // Never answered.
        bool silent { false };

        static Reply of(std::string body, std::string contentType = "application/octet-stream");
        static Reply failure(int status, std::string body = {});
        static Reply redirect(const std::string& location, int status = 302);
    };
    using Handler = std::function<Reply(const Request&)>;

    enum class Security { plain, tls };
    explicit ArtworkServer(Security security = Security::plain);
    ~ArtworkServer();
    ArtworkServer(const ArtworkServer&) = delete;
    ArtworkServer& operator=(const ArtworkServer&) = delete;

    int port() const { return m_port; }
    // "http://<host>:<port><path>" (https for a TLS server).
    std::string url(const std::string& host, const std::string& path) const;

    void route(const std::string& path, Reply reply);
    void route(const std::string& path, Handler handler);

    const std::vector<Request>& requests() const { return m_requests; }
    std::vector<std::string> paths() const;
    int requestsTo(const std::string& path) const;
    // Bytes written by endless replies so far.
    size_t endlessBytes() const { return *m_endlessBytes; }

private:
    static void serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);

    Security m_security;
    SoupServer* m_server { nullptr };
    int m_port { 0 };
    std::map<std::string, Handler> m_routes;
    std::vector<Request> m_requests;
    std::shared_ptr<size_t> m_endlessBytes { std::make_shared<size_t>(0) };
    std::vector<SoupServerMessage*> m_silent;
};

// A fetcher whose peer rule admits exactly these ports on 127.0.0.1.
ArtworkFetcher::Configuration admitting(std::set<int> ports);
// A fetcher whose peer rule admits every address (to show that a name rule
// alone refuses a request).
ArtworkFetcher::Configuration admittingEverything();

// Pictures: a square PNG of `side` pixels in one colour (0xRRGGBB), a JPEG,
// an SVG drawing, and the huge PNG.
std::string pngOfSide(int side, uint32_t color = 0x3366CC);
std::string jpegOfSide(int width, int height, uint32_t color = 0xCC6633);
std::string svgDrawing(uint32_t color = 0x22AA55);
std::string hugePNG(int side);

// Waits on the main loop for one fetch or pick.
[[nodiscard]] std::optional<std::string> fetchNow(const ArtworkFetcher& fetcher, const std::string& url, size_t minBytes);
TVImage pickNow(const ArtworkFetcher& fetcher, std::vector<std::string> candidates);

// The colour of a picture's centre pixel (0xRRGGBB).
uint32_t centreColor(const TVImage& image);

// The process's peak memory so far, in kilobytes.
long peakMemoryKilobytes();

}
