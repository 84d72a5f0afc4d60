/*
 * Answers artwork requests from scripted routes on a loopback port, makes test pictures in memory
 * and turns the fetcher's callbacks into plain return values. A request arrives in serve, is
 * logged, matched by path and then answered, held open or fed chunk after chunk without end. The
 * server works through the main loop, which fetchNow and pickNow keep turning while they wait, so
 * a test reads the request log after they return. Routes must be set before the fetch that needs
 * them; a path without one gets 404.
 */
#include "ArtworkTestSupport.h"

#include "ArtworkTestCertificate.h"
#include "platform/FileSystem.h"

#include <giomm/init.h>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <arpa/inet.h>

namespace vantrel::test {

namespace {

// Pictures become wrapped GObjects: the C++ bindings must be ready.
class ArtworkEnvironment final : public ::testing::Environment {
public:
    void SetUp() override { Gio::init(); }
};

// The initializer registers the environment during static initialization, before the tests run;
// the variable exists only to make that call happen. GoogleTest takes ownership of the object and
// deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new ArtworkEnvironment);

}

// Lower-cases the name in the same ASCII-only way that serve uses for the stored keys, so lookups
// ignore case. A missing header and an empty one both give an empty string.
std::string ArtworkServer::Request::header(const std::string& name) const
{
    std::string key = name;
    for (auto& c : key)
        c = static_cast<char>(g_ascii_tolower(c));
    auto found = headers.find(key);
    return found == headers.end() ? std::string() : found->second;
}

std::string ArtworkServer::Request::item(const std::string& name) const
{
    GHashTable* form = soup_form_decode(query.c_str());
    const char* value = static_cast<const char*>(g_hash_table_lookup(form, name.c_str()));
    // The value belongs to the table, so it is copied before the table is released. A missing item
    // becomes an empty string.
    std::string result = value ? value : "";
    g_hash_table_unref(form);
    return result;
}

ArtworkServer::Reply ArtworkServer::Reply::of(std::string body, std::string contentType)
{
    Reply reply;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    return reply;
}

ArtworkServer::Reply ArtworkServer::Reply::failure(int status, std::string body)
{
    Reply reply;
    reply.status = status;
    reply.contentType = "text/plain";
    reply.body = std::move(body);
    return reply;
}

// The location is sent just as given, so a test can pass a relative path, a full address or a
// scheme that must be refused.
ArtworkServer::Reply ArtworkServer::Reply::redirect(const std::string& location, int status)
{
    Reply reply;
    reply.status = status;
    reply.headers = { { "Location", location } };
    return reply;
}

ArtworkServer::ArtworkServer(Security security)
    : m_security(security)
{
    GError* error = nullptr;
    if (security == Security::tls) {
        // Certificate and private key are joined into one PEM text, since this call reads both
        // from a single buffer; -1 says that the text ends at its terminating zero.
        GTlsCertificate* certificate = g_tls_certificate_new_from_pem((std::string(artworkCertificatePEM) + artworkKeyPEM).c_str(), -1, &error);
        EXPECT_TRUE(certificate) << (error ? error->message : "");
        g_clear_error(&error);
        m_server = soup_server_new("tls-certificate", certificate, nullptr);
        if (certificate)
            g_object_unref(certificate);
        // The artwork session trusts the test certificate.
        static bool trusted = false;
        // Runs once per process, because the trust is set on a shared session and not on this
        // server. Later TLS servers present the same certificate and need nothing more.
        if (!trusted) {
            trusted = true;
            std::string path = joinPath(makeTemporaryFolder("vantrel-artwork-ca"), "ca.pem");
            writeAtomically(artworkCertificatePEM, path);
            GTlsDatabase* database = g_tls_file_database_new(path.c_str(), &error);
            EXPECT_TRUE(database) << (error ? error->message : "");
            g_clear_error(&error);
            if (database) {
                // The session takes its own reference to the database, so the local one is dropped
                // right after.
                soup_session_set_tls_database(Http::session(HttpPool::background), database);
                g_object_unref(database);
            }
        }
    } else {
        m_server = soup_server_new(nullptr, nullptr);
    }
    // A null path sends every request to serve, which leaves the choice between a route and a 404
    // to this class.
    soup_server_add_handler(m_server, nullptr, &ArtworkServer::serve, this, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port, so several servers can run side by side. The number
    // chosen is read back from the server's addresses below.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    int options = security == Security::tls ? SOUP_SERVER_LISTEN_HTTPS : 0;
    EXPECT_TRUE(soup_server_listen(m_server, address, static_cast<SoupServerListenOptions>(options), &error)) << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(address);
    g_object_unref(loopback);
    GSList* uris = soup_server_get_uris(m_server);
    if (uris)
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

ArtworkServer::~ArtworkServer()
{
    // Gives back the references that serve took on the messages it left unanswered; without this
    // they would leak.
    for (auto* message : m_silent)
        g_object_unref(message);
    soup_server_disconnect(m_server);
    g_object_unref(m_server);
}

std::string ArtworkServer::url(const std::string& host, const std::string& path) const
{
    return std::string(m_security == Security::tls ? "https://" : "http://") + host + ":" + std::to_string(m_port) + path;
}

void ArtworkServer::route(const std::string& path, Reply reply)
{
    // The reply is captured by value and returned anew for each request, so the path can be
    // fetched repeatedly. A second route for the same path replaces the first.
    m_routes[path] = [reply](const Request&) { return reply; };
}

void ArtworkServer::route(const std::string& path, Handler handler)
{
    m_routes[path] = std::move(handler);
}

std::vector<std::string> ArtworkServer::paths() const
{
    std::vector<std::string> list;
    for (const auto& request : m_requests)
        list.push_back(request.path + (request.query.empty() ? "" : "?" + request.query));
    return list;
}

// Compares the path without its query, so requests that differ only in their query are counted
// together.
int ArtworkServer::requestsTo(const std::string& path) const
{
    int count = 0;
    for (const auto& request : m_requests)
        count += request.path == path ? 1 : 0;
    return count;
}

void ArtworkServer::serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
{
    auto* self = static_cast<ArtworkServer*>(data);
    Request request;
    request.path = path;
    GUri* uri = soup_server_message_get_uri(message);
    // The query is null when the address has none, and a std::string must not be assigned a null
    // pointer.
    if (const char* query = g_uri_get_query(uri))
        request.query = query;
    // The callback is a plain C function, so the lambda captures nothing and reaches the map
    // through the user data. If a header is repeated, the last value stays.
    soup_message_headers_foreach(soup_server_message_get_request_headers(message), [](const char* name, const char* value, gpointer headers) {
        std::string key = name;
        for (auto& c : key)
            c = static_cast<char>(g_ascii_tolower(c));
        (*static_cast<std::map<std::string, std::string>*>(headers))[key] = value;
    }, &request.headers);
    // Logged before the route is looked up, so unknown paths and requests that are never answered
    // are counted too.
    self->m_requests.push_back(request);

    auto route = self->m_routes.find(request.path);
    Reply reply = route == self->m_routes.end() ? Reply::failure(404) : route->second(request);
    if (reply.silent) {
        // Pausing keeps libsoup from sending a reply when this function returns. The extra
        // reference keeps the message valid until the destructor releases it.
        soup_server_message_pause(message);
        self->m_silent.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
        return;
    }
    soup_server_message_set_status(message, static_cast<guint>(reply.status), nullptr);
    auto* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "Content-Type", reply.contentType.c_str());
    // Applied after the content type and by replacement, so a scripted header can override
    // Content-Type, and of two entries with one name only the later is sent.
    for (const auto& [name, value] : reply.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    auto* body = soup_server_message_get_response_body(message);
    if (!reply.endless) {
        // The bytes are copied because the reply is a local object, gone before libsoup writes the
        // body.
        soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
        return;
    }
    // Chunk after chunk, each written when the last one is gone, until the
    // client hangs up.
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    // The signal handler owns a share of the counter and not a pointer to the server, so a chunk
    // written late still has a valid place to count.
    auto* counter = new std::shared_ptr<size_t>(self->m_endlessBytes);
    // Each finished chunk appends the next and resumes the message, which keeps the reply going.
    // The chunk is a static string, so libsoup can use it without copying.
    auto writeChunk = [](SoupServerMessage* endless, gpointer data) {
        auto& written = **static_cast<std::shared_ptr<size_t>*>(data);
        static const std::string chunk(64 * 1024, 'x');
        soup_message_body_append(soup_server_message_get_response_body(endless), SOUP_MEMORY_STATIC, chunk.data(), chunk.size());
        written += chunk.size();
        soup_server_message_unpause(endless);
    };
    // The last function deletes the counter's holder once the handler is disconnected, at the
    // latest when the message goes away.
    g_signal_connect_data(message, "wrote-chunk", G_CALLBACK(+writeChunk), counter,
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<size_t>*>(data); }, GConnectFlags(0));
    // The first chunk sets the chain going: without it "wrote-chunk" would not fire and nothing
    // would follow.
    static const std::string first(64 * 1024, 'x');
    soup_message_body_append(body, SOUP_MEMORY_STATIC, first.data(), first.size());
    *self->m_endlessBytes += first.size();
}

ArtworkFetcher::Configuration admitting(std::set<int> ports)
{
    ArtworkFetcher::Configuration configuration;
    configuration.peerAllowed = [ports](const std::string& address, int port) { return address == "127.0.0.1" && ports.contains(port); };
    return configuration;
}

ArtworkFetcher::Configuration admittingEverything()
{
    ArtworkFetcher::Configuration configuration;
    configuration.peerAllowed = [](const std::string&, int) { return true; };
    return configuration;
}

namespace {

std::string encoded(GdkPixbuf* pixbuf, const char* type)
{
    gchar* buffer = nullptr;
    gsize size = 0;
    bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
    // Built with an explicit size because encoded pictures contain zero bytes. A failed save gives
    // an empty string.
    std::string bytes = saved ? std::string(buffer, size) : std::string();
    g_free(buffer);
    return bytes;
}

std::string picture(int width, int height, uint32_t color, const char* type)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    // The fill colour is 0xRRGGBBAA, so the colour moves up by one byte: 0x3366CC becomes
    // 0x3366CCFF.
    gdk_pixbuf_fill(pixbuf, (color << 8) | 0xFF);
    std::string bytes = encoded(pixbuf, type);
    g_object_unref(pixbuf);
    return bytes;
}

// Writes the highest byte first, whatever the machine's own order: 30000 is 0x7530 and comes out
// as 00 00 75 30.
void appendBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// The length counts only the data, while the checksum covers the type and the data. Mixing these
// up would make decoders reject the chunk.
void appendChunk(std::string& png, const char* type, const std::string& data)
{
    appendBigEndian(png, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type) + data;
    png += typed;
    appendBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

}

std::string pngOfSide(int side, uint32_t color)
{
    return picture(side, side, color, "png");
}

std::string jpegOfSide(int width, int height, uint32_t color)
{
    return picture(width, height, color, "jpeg");
}

std::string svgDrawing(uint32_t color)
{
    // Eight characters hold exactly "#", six digits and the closing zero, as in "#22AA55".
    char hex[8];
    g_snprintf(hex, sizeof hex, "#%06X", color);
    return std::string("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\" viewBox=\"0 0 48 48\">")
        + "<rect width=\"48\" height=\"48\" fill=\"" + hex + "\"/></svg>\n";
}

std::string hugePNG(int side)
{
    // A one-bit grey picture of `side` × `side` black pixels: tiny once
    // compressed, gigabytes once decoded into RGB.
    std::string png = "\x89PNG\r\n\x1A\n";
    std::string header;
    appendBigEndian(header, static_cast<uint32_t>(side));
    appendBigEndian(header, static_cast<uint32_t>(side));
    // The length 5 must be given: the bytes after the first are zeros, and a plain C string would
    // end there.
    header += std::string("\x01\x00\x00\x00\x00", 5);
    appendChunk(png, "IHDR", header);

    z_stream stream {};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    // One filter byte and one bit per pixel, rounded up to whole bytes: for a side of 30000 that
    // is 30007 / 8 = 3750, plus 1, so 3751 bytes a row. All zeros mean no filter and black pixels.
    std::string row(static_cast<size_t>(side + 7) / 8 + 1, '\0');
    std::string compressed;
    std::vector<unsigned char> out(1 << 16);
    // Runs once more than there are rows; the extra pass has no input and only finishes the
    // stream.
    for (int y = 0; y <= side; ++y) {
        bool last = y == side;
        stream.next_in = last ? nullptr : reinterpret_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        // A completely filled output buffer may mean that more is waiting, so deflate is called
        // again until it leaves room.
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", "");
    return png;
}

std::optional<std::string> fetchNow(const ArtworkFetcher& fetcher, const std::string& url, size_t minBytes)
{
    // A separate flag is needed because an empty result is a valid answer and cannot also mean
    // "not called back yet".
    bool done = false;
    std::optional<std::string> result;
    fetcher.fetch(url, minBytes, [&](std::optional<std::string> body) {
        result = std::move(body);
        done = true;
    });
    EXPECT_TRUE(runUntil([&] { return done; }, 30)) << url;
    return result;
}

TVImage pickNow(const ArtworkFetcher& fetcher, std::vector<std::string> candidates)
{
    bool done = false;
    TVImage result;
    fetcher.bestIconImage(std::move(candidates), [&](TVImage image) {
        result = std::move(image);
        done = true;
    });
    // Waits longer than fetchNow does, since one pick may download several candidates in turn.
    EXPECT_TRUE(runUntil([&] { return done; }, 60));
    return result;
}

uint32_t centreColor(const TVImage& image)
{
    // Returns 0 for an empty image or one that is not a pixbuf. That is also the value of black,
    // so black cannot tell success from failure.
    if (!image || !GDK_IS_PIXBUF(image->gobj()))
        return 0;
    GdkPixbuf* pixbuf = GDK_PIXBUF(image->gobj());
    int x = gdk_pixbuf_get_width(pixbuf) / 2;
    int y = gdk_pixbuf_get_height(pixbuf) / 2;
    // Rows may be padded, so the offset uses the row stride and not width times channels. For a
    // 300-pixel square with three channels, the pixel starts 150 strides and 450 bytes in.
    const guchar* pixel = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * gdk_pixbuf_get_n_channels(pixbuf);
    return (uint32_t(pixel[0]) << 16) | (uint32_t(pixel[1]) << 8) | pixel[2];
}

long peakMemoryKilobytes()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this value in kilobytes. It is the highest point so far and does not go down, so
    // callers compare a reading before with one after.
    return usage.ru_maxrss;
}

}
