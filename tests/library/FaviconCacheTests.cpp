#include "HttpTestServer.h"
#include "LibraryTestSupport.h"
#include "TestWaits.h"

#include "browser/BrowserTab.h"
#include "library/FaviconCache.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <libsoup/soup.h>

#include <array>
#include <map>

namespace vantrel {
namespace {

using test::makeURL;

// A 1 × 1 PNG.
const std::string pngIcon = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                                        "\0\0\0\rIDATx\x9c" "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae" "B`\x82",
    67);

// A picture of `width` × `height`: its top half red, its bottom half blue,
// opaque, encoded in `format` ("png", "jpeg", "ico", "bmp").
std::string picture(const char* format, int width, int height)
{
    // With alpha and 8 bits a sample a pixel takes four bytes, which is the `x * 4` below.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    // Rows may be padded, so a row is found by the stride and not by `width * 4`.
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            guchar* pixel = pixels + y * stride + x * 4;
            // Integer division: a height of 32 gives red rows 0 to 15 and blue rows 16 to 31; an
            // odd height would give the extra row to the blue half.
            bool top = y < height / 2;
            pixel[0] = top ? 255 : 0;
            pixel[1] = 0;
            pixel[2] = top ? 0 : 255;
            pixel[3] = 255;
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    // A failed encoding is reported with the name of its format but does not stop the caller: the
    // buffer stays null and the size 0, and an empty string is returned.
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr)) << format;
    std::string bytes(buffer ? buffer : "", size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// What a stored icon is: its format's name, its size and the colour of a
// few pixels (red, green, blue, alpha).
struct StoredIcon {
    // readIcon() fills this struct by position, so the order of the fields, including the three
    // below pixel(), must match its braces.
    std::string format;
    int width { 0 };
    int height { 0 };
    // Finds a pixel by stride and channel count, without a bounds check: x and y must lie inside
    // the picture. With a stride of 256 and four channels, pixel(32, 8) starts at byte 8 × 256 +
    // 32 × 4 = 2176. A picture without alpha reads as opaque.
    std::array<guchar, 4> pixel(int x, int y) const
    {
        const auto* at = reinterpret_cast<const guchar*>(pixels.data()) + y * stride + x * channels;
        return { at[0], at[1], at[2], channels == 4 ? at[3] : guchar(255) };
    }
    // A copy of the decoded bytes, since the pixbuf they come from belongs to the loader and goes
    // with it.
    std::string pixels;
    int stride { 0 };
    int channels { 0 };
};

// Decodes an icon with GdkPixbuf. Absent bytes, as from a file that could not be read, and bytes
// that do not decode both give nullopt, so a caller needs one check for either.
std::optional<StoredIcon> readIcon(const std::optional<std::string>& bytes)
{
    if (!bytes)
        return std::nullopt;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    bool decoded = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr);
    // Closing comes first in the condition so that it also happens after a failed write: a loader
    // has to be closed before its last reference is dropped. Closing also reports data that ended
    // too early.
    decoded = gdk_pixbuf_loader_close(loader, nullptr) && decoded;
    std::optional<StoredIcon> icon;
    // The pixbuf is borrowed from the loader and must not be released here.
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader); decoded && pixbuf) {
        // This name is a new string, copied into the icon and then freed. The format comes from
        // the bytes themselves, not from a file name or a content type.
        char* name = gdk_pixbuf_format_get_name(gdk_pixbuf_loader_get_format(loader));
        icon = StoredIcon { name, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf),
            std::string(reinterpret_cast<const char*>(gdk_pixbuf_get_pixels(pixbuf)), gdk_pixbuf_get_byte_length(pixbuf)),
            gdk_pixbuf_get_rowstride(pixbuf), gdk_pixbuf_get_n_channels(pixbuf) };
        g_free(name);
    }
    g_object_unref(loader);
    return icon;
}

// Accepts only the form in which the cache stores a download. An unreadable file is simply false,
// so tests can pass the result of readFile() directly.
bool isStoredIcon(const std::optional<std::string>& bytes)
{
    auto icon = readIcon(bytes);
    return icon && icon->format == "png" && icon->width == 64 && icon->height == 64;
}

// A PNG that only claims to be huge: its header says 30000 × 30000.
std::string claimedHugePNG()
{
    // The CRC-32 that PNG chunks carry, worked out bit by bit. `0u - (value & 1u)` is all ones
    // when the lowest bit is set and zero otherwise, so the constant is mixed in only for a set
    // bit, without a branch.
    auto crc = [](const std::string& bytes) {
        uint32_t value = 0xffffffffu;
        for (unsigned char byte : bytes) {
            value ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ (0xedb88320u & (0u - (value & 1u)));
        }
        return value ^ 0xffffffffu;
    };
    // PNG numbers have their highest byte first: 30000 is 0x7530 and becomes the bytes 00 00 75
    // 30.
    auto bigEndian = [](uint32_t value) {
        return std::string { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    };
    // The length 5 is given because the text holds zero bytes, where a plain C string would end.
    std::string header = "IHDR" + bigEndian(30000) + bigEndian(30000) + std::string("\x08\x06\0\0\0", 5);
    // The chunk's length counts its data without the four letters of its type, 4 + 4 + 5 = 13,
    // while the checksum covers type and data together. Both are right, so the header is not
    // turned down for being malformed before its size is considered.
    std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + header + bigEndian(crc(header));
    // Only zeros follow the header. The whole is 4129 bytes long, yet the picture it announces
    // would need 3.6 billion bytes at four a pixel.
    return png + std::string(4096, '\0');
}

// An HTTP server on 127.0.0.1 that answers each path with a fixed response
// and counts the requests. Its addresses name it by a made-up public name
// that the test's resolver sends to 127.0.0.1.
class IconServer {
public:
    // The defaults describe a successful PNG answer, so a test names only what differs. Designated
    // initialisers must keep the order of these fields.
    struct Response {
        unsigned status { 200 };
        std::string contentType { "image/png" };
        std::string body;
        // Sent as the Location of a redirect.
        std::string location;
    };

    IconServer()
        : m_server(soup_server_new(nullptr, nullptr))
    {
        // A null path makes this the handler for all paths. It receives `this` as a plain pointer,
        // so the object must stay at its address as long as the server lives.
        soup_server_add_handler(m_server, nullptr, &IconServer::handle, this, nullptr);
        GError* error = nullptr;
        soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        EXPECT_EQ(error, nullptr);
        // The chosen port can only be read back from the server's addresses. The list and its
        // elements belong to the caller, hence the full free.
        GSList* uris = soup_server_get_uris(m_server);
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~IconServer() { g_object_unref(m_server); }

    // Replaces an earlier response for the same path. It may be called while the server is
    // listening, since handle() looks the path up at each request.
    void serve(const std::string& path, Response response) { m_routes[path] = std::move(response); }
    Url url(const std::string& path, const std::string& scheme = "http", const std::string& host = "icons.test") const
    {
        return makeURL(scheme + "://" + host + ":" + std::to_string(m_port) + path);
    }
    int port() const { return m_port; }
    int requests() const { return m_requests; }

private:
    // libsoup calls this from the main loop, so requests are answered while a test waits, and the
    // counter and the routes need no lock.
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto* self = static_cast<IconServer*>(data);
        // Counted before the lookup, so a request for an unknown path shows up in requests() too.
        ++self->m_requests;
        auto found = self->m_routes.find(path);
        if (found == self->m_routes.end()) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        soup_server_message_set_status(message, found->second.status, nullptr);
        if (!found->second.location.empty())
            soup_message_headers_replace(soup_server_message_get_response_headers(message), "Location", found->second.location.c_str());
        // The body is copied, so a later serve() on the same path cannot change an answer that is
        // still being sent.
        soup_server_message_set_response(message, found->second.contentType.c_str(), SOUP_MEMORY_COPY, found->second.body.data(), found->second.body.size());
    }

    SoupServer* m_server;
    int m_port { 0 };
    int m_requests { 0 };
    std::map<std::string, Response> m_routes;
};

// Gives each test a fresh folder, name table, server and, on demand, cache. The members are
// destroyed in reverse order, so the cache goes before the server it downloads from and the folder
// it writes to.
class FaviconCacheTest : public testing::Test {
protected:
    FaviconCacheTest()
    {
        names.map("icons.test");
        server.serve("/icon.png", { .body = pngIcon });
    }
    // Runs before the members are destroyed, so writes already queued are finished while the
    // folder still exists.
    ~FaviconCacheTest() override { SerialQueue::disk().drain(); }

    // Makes the cache on first use and again after restart(), on the same folder each time. What a
    // new cache knows of earlier icons can therefore come only from their files.
    FaviconCache& cache()
    {
        if (!m_cache) {
            // The icon server plays a public server: its port is admitted.
            auto admitted = [port = server.port()](const std::string& address, int peerPort) { return address == "127.0.0.1" && peerPort == port; };
            m_cache = std::make_unique<FaviconCache>(FaviconCache::Dependencies { iconsFolder(), admitted });
        }
        return *m_cache;
    }
    void restart() { m_cache.reset(); }

    std::string iconsFolder() const { return ensureDirectory(folder.file("Favicons")); }
    std::string iconFile(const std::string& host) const { return joinPath(iconsFolder(), host + ".png"); }

    // The page address is always site.test, even where a test fetches for another host: icons are
    // stored under the host passed to fetch(), not under the tab's own.
    static std::shared_ptr<BrowserTab> tab(bool isPrivate = false, bool isGhost = false)
    {
        return BrowserTab::create({ .url = makeURL("https://site.test/"), .title = "Site", .isGhost = isGhost, .isPrivate = isPrivate });
    }

    // Fetches and waits until the download (if one started) has ended.
    void fetchAndWait(const std::string& host, const Url& url, const std::shared_ptr<BrowserTab>& owner)
    {
        cache().fetch(host, url, owner);
        // When fetch() starts nothing, the count is already 0 and the wait ends at once. A failed
        // ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(test::runUntil([&] { return cache().pendingDownloads() == 0; }));
        // The file is written on the disk queue, so it may be looked at only after this. Draining
        // before the download has ended would be too early to catch the write.
        SerialQueue::disk().drain();
    }

    test::TemporaryFolder folder;
    test::TestNames names;
    IconServer server;
    // Declared last so that it is destroyed first.
    std::unique_ptr<FaviconCache> m_cache;
};

TEST_F(FaviconCacheTest, aDownloadedIconReachesTheTabMemoryAndItsFile)
{
    auto owner = tab();
    fetchAndWait("site.test", server.url("/icon.png"), owner);

    ASSERT_TRUE(owner->favicon.get());
    EXPECT_TRUE(isStoredIcon(readFile(iconFile("site.test"))));
    // Memory must hold the same icon the tab was given, not another one read back from the file.
    EXPECT_EQ(cache().image("site.test"), owner->favicon.get());
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(FaviconCacheTest, iconDownloadsNeverReachTheLocalNetwork)
{
    // A second server stands for a machine of the local network: its port
    // is not admitted, and it is reached by a local address, or by a public
    // name that resolves to it.
    IconServer local;
    local.serve("/icon.png", { .body = pngIcon });
    names.map("disguised.test");
    // The three redirects use different status codes, 302, 307 and 301, as well as different ways
    // of naming the local server.
    server.serve("/to-loopback", { .status = 302, .body = "", .location = local.url("/icon.png", "http", "127.0.0.1").absoluteString() });
    server.serve("/to-localhost", { .status = 307, .body = "", .location = local.url("/icon.png", "http", "localhost").absoluteString() });
    server.serve("/to-disguised", { .status = 301, .body = "", .location = local.url("/icon.png", "http", "disguised.test").absoluteString() });
    struct Case {
        const char* what;
        Url url;
    };
    const Case cases[] = {
        { "a redirect to a loopback address", server.url("/to-loopback") },
        { "a redirect to localhost", server.url("/to-localhost") },
        { "a redirect to a public name of a local machine", server.url("/to-disguised") },
        { "a public name of a local machine", local.url("/icon.png", "http", "disguised.test") },
    };
    // All cases share the host "lan.test". That works because none may leave an icon; a stored one
    // would keep the later cases from downloading.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto owner = tab();
        fetchAndWait("lan.test", test.url, owner);
        EXPECT_FALSE(owner->favicon.get());
        EXPECT_FALSE(fileExists(iconFile("lan.test")));
    }
    // No request arrived at all: the address is refused before it is asked, rather than its answer
    // being thrown away.
    EXPECT_EQ(local.requests(), 0);

    // A redirect from one public address to another is followed.
    server.serve("/moved", { .status = 302, .body = "", .location = server.url("/icon.png").absoluteString() });
    // The counterpart to the refusals: without it, a cache that follows no redirect would pass the
    // cases above as well.
    auto owner = tab();
    fetchAndWait("moved.test", server.url("/moved"), owner);
    EXPECT_TRUE(owner->favicon.get());
}

TEST_F(FaviconCacheTest, aLocalPageHasItsIconFromItsOwnHostOnly)
{
    // A server of this computer, not admitted as a public one: a
    // developer's own site under a name that resolves to it, and other
    // local names for the same machine. Whether a page is public is
    // decided by the address and port it was served from.
    IconServer local;
    local.serve("/icon.png", { .body = pngIcon });
    local.serve("/to-self", { .status = 302, .body = "", .location = local.url("/icon.png", "http", "site.test").absoluteString() });
    local.serve("/to-address", { .status = 302, .body = "", .location = local.url("/icon.png", "http", "127.0.0.1").absoluteString() });
    local.serve("/to-other", { .status = 302, .body = "", .location = local.url("/icon.png", "http", "other.test").absoluteString() });
    local.serve("/to-public", { .status = 302, .body = "", .location = server.url("/icon.png").absoluteString() });
    // The admitted server plays a public site under its own name.
    server.serve("/to-local", { .status = 302, .body = "", .location = local.url("/icon.png", "http", "127.0.0.1").absoluteString() });
    server.serve("/to-local-name", { .status = 302, .body = "", .location = local.url("/icon.png", "http", "site.test").absoluteString() });
    for (const char* name : { "site.test", "other.test", "public.test" })
        names.map(name);
    struct Case {
        const char* what;
        std::string pageHost;
        int pagePort;
        Url icon;
        // Whether the tab and the file must have the icon at the end.
        bool fetched;
        // Whether the local server answers any request.
        bool localReached;
    };
    // The last two columns separate a refusal at the start from one at a redirect. "Another name
    // of the same machine" is false, false: no request is made. "A redirect to the machine's
    // address" is false, true: the page's own host answers, and the next address is refused. A
    // local page may name a public icon directly, but may not be redirected to one.
    const Case cases[] = {
        { "a name resolving to this computer", "site.test", local.port(), local.url("/icon.png", "http", "site.test"), true, true },
        { "the page's loopback address", "127.0.0.1", local.port(), local.url("/icon.png", "http", "127.0.0.1"), true, true },
        { "localhost", "localhost", local.port(), local.url("/icon.png", "http", "localhost"), true, true },
        { "a redirect on the same host", "site.test", local.port(), local.url("/to-self", "http", "site.test"), true, true },
        { "a public icon", "site.test", local.port(), server.url("/icon.png"), true, false },
        { "a redirect to a public icon", "site.test", local.port(), local.url("/to-public", "http", "site.test"), false, true },
        { "another name of the same machine", "site.test", local.port(), local.url("/icon.png", "http", "other.test"), false, false },
        { "the machine's address under another name", "site.test", local.port(), local.url("/icon.png", "http", "127.0.0.1"), false, false },
        { "a redirect to the machine's address", "site.test", local.port(), local.url("/to-address", "http", "site.test"), false, true },
        { "a redirect to another local name", "site.test", local.port(), local.url("/to-other", "http", "site.test"), false, true },
        { "a public page's icon", "public.test", server.port(), server.url("/icon.png", "http", "public.test"), true, false },
        { "a public page's icon redirected to a local address", "public.test", server.port(), server.url("/to-local", "http", "public.test"), false, false },
        { "a public page's icon redirected to a local name", "public.test", server.port(), server.url("/to-local-name", "http", "public.test"), false, false },
        { "a public page naming a local icon on its own host", "public.test", server.port(), local.url("/icon.png", "http", "public.test"), false, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // The count runs on over all cases, so each compares it with its own start. A redirect on
        // the same host makes two requests, hence "more than before" and not "one more".
        int before = local.requests();
        auto owner = tab();
        // The port of the page is passed here, which fetchAndWait() has no argument for, so its
        // two waits are repeated below.
        cache().fetch(test.pageHost, test.icon, owner, test.pagePort);
        ASSERT_TRUE(test::runUntil([&] { return cache().pendingDownloads() == 0; }));
        SerialQueue::disk().drain();
        EXPECT_EQ(static_cast<bool>(owner->favicon.get()), test.fetched);
        EXPECT_EQ(fileExists(iconFile(test.pageHost)), test.fetched);
        EXPECT_EQ(local.requests() > before, test.localReached);
        // Several cases use "site.test". An icon left in memory or in its file would stop the next
        // download, so both are removed; a file that was never written makes g_remove() fail
        // without harm.
        cache().emptyMemory();
        g_remove(iconFile(test.pageHost).c_str());
    }
}

TEST_F(FaviconCacheTest, aHostThatHasAnIconKeepsItWithoutDownloading)
{
    fetchAndWait("site.test", server.url("/icon.png"), tab());
    auto other = tab();
    // The server has no such path, but would still count the request. A count that stays at 1
    // shows that nothing was asked.
    fetchAndWait("site.test", server.url("/new-icon.png"), other);
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(other->favicon.get(), cache().image("site.test"));

    // After a restart the icon comes from its file, then from memory.
    restart();
    auto first = cache().image("site.test");
    ASSERT_TRUE(first);
    // Reading the file also put the icon into memory, where the next call finds it.
    EXPECT_EQ(cache().memoryCount(), 1u);
    EXPECT_EQ(cache().image("site.test"), first);
    fetchAndWait("site.test", server.url("/new-icon.png"), tab());
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(FaviconCacheTest, onlyHttpAndHttpsIconsAreDownloaded)
{
    struct Case {
        Url url;
        bool downloads;
    };
    // The cases share one host, so the one that downloads must stay last: its icon would otherwise
    // be given to the tabs of later cases, which expect none.
    const Case cases[] = {
        { makeURL("data:image/png;base64,iVBORw0KGgo="), false },
        { server.url("/icon.png", "ftp"), false },
        { server.url("/icon.png", "HTTP"), true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url.absoluteString());
        int before = server.requests();
        auto owner = tab();
        fetchAndWait("scheme.test", test.url, owner);
        EXPECT_EQ(server.requests() > before, test.downloads);
        EXPECT_EQ(static_cast<bool>(owner->favicon.get()), test.downloads);
    }
}

TEST_F(FaviconCacheTest, everyIconIsStoredAsA64PixelSquarePNG)
{
    // The same picture as picture() draws, 16 × 32 with red above blue, so one set of pixel checks
    // serves all formats.
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="32" viewBox="0 0 16 32">)"
                            R"(<rect width="16" height="16" fill="#ff0000"/><rect y="16" width="16" height="16" fill="#0000ff"/></svg>)";
    struct Case {
        const char* path;
        const char* contentType;
        std::string body;
    };
    // Each picture is twice as high as wide. With its proportions kept and centred in 64 × 64 it
    // would fill only columns 16 to 47, so the checks at columns 1 and 62 would fail.
    const Case cases[] = {
        { "/favicon.ico", "image/vnd.microsoft.icon", picture("ico", 16, 32) },
        { "/icon.svg", "image/svg+xml", svg },
        { "/icon.jpg", "image/jpeg", picture("jpeg", 16, 32) },
        { "/tall.png", "image/png", picture("png", 16, 32) },
        // What a server claims matters not: the bytes are what they are.
        { "/misnamed.png", "text/plain", picture("bmp", 16, 32) },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        server.serve(test.path, { .contentType = test.contentType, .body = test.body });
        // The distance from the start of the array is the case's index, giving "icon0.test",
        // "icon1.test" and so on; this needs `test` to be a reference. With a host each, no case
        // finds the icon of another.
        std::string host = std::string("icon") + std::to_string(&test - cases) + ".test";
        auto owner = tab();
        fetchAndWait(host, server.url(test.path), owner);
        auto stored = readIcon(readFile(iconFile(host)));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->format, "png");
        EXPECT_EQ(stored->width, 64);
        EXPECT_EQ(stored->height, 64);
        // Stretched to fill the square: red on top and blue below, right up
        // to the left and right edges (no bands of a kept proportion).
        for (int x : { 1, 32, 62 }) {
            // Rows 8 and 56 lie far from the border between the colours at row 32, where scaling
            // mixes them. The limits 200 and 60 leave room for the losses of JPEG.
            auto top = stored->pixel(x, 8);
            auto bottom = stored->pixel(x, 56);
            EXPECT_GT(top[0], 200) << x;
            EXPECT_LT(top[2], 60) << x;
            EXPECT_GT(top[3], 200) << x;
            EXPECT_GT(bottom[2], 200) << x;
            EXPECT_LT(bottom[0], 60) << x;
        }
        // The tab and memory get the same square icon as the file.
        EXPECT_TRUE(owner->favicon.get());
        EXPECT_EQ(cache().image(host), owner->favicon.get());
    }
}

TEST_F(FaviconCacheTest, anAnswerThatIsNotAnIconChangesNothing)
{
    server.serve("/page.html", { .contentType = "text/html", .body = "<html><body>Bonjour</body></html>" });
    // The body is a good icon, so only the status can be the reason for refusing it.
    server.serve("/missing.png", { .status = 404, .body = pngIcon });
    // Starts with a good icon and exceeds the limit by that icon's 67 bytes.
    server.serve("/huge.png", { .body = pngIcon + std::string(FaviconCache::maximumIconBytes, '\0') });
    server.serve("/damaged.png", { .body = pngIcon.substr(0, 40) });
    server.serve("/claimed-huge.png", { .body = claimedHugePNG() });
    // A whole, well-formed picture, refused for its format.
    server.serve("/picture.tiff", { .contentType = "image/tiff", .body = picture("tiff", 16, 16) });
    server.serve("/empty.png", { .body = "" });
    // "/nothing-here.png" is not registered and gets the server's own 404, with no body.
    for (const char* path : { "/page.html", "/missing.png", "/huge.png", "/nothing-here.png", "/damaged.png", "/claimed-huge.png", "/picture.tiff", "/empty.png" }) {
        SCOPED_TRACE(path);
        auto owner = tab();
        fetchAndWait("bad.test", server.url(path), owner);
        EXPECT_FALSE(owner->favicon.get());
        // A failure leaves no entry in memory either, not even an empty one.
        EXPECT_EQ(cache().memoryCount(), 0u);
        EXPECT_FALSE(fileExists(iconFile("bad.test")));
    }
}

TEST_F(FaviconCacheTest, privateAndGhostTabsIconsStayInMemory)
{
    struct Case {
        const char* host;
        bool isPrivate;
        bool isGhost;
    };
    // One flag is set in each case, so each has to keep the icon off the disk by itself.
    for (auto test : { Case { "private.test", true, false }, Case { "ghost.test", false, true } }) {
        SCOPED_TRACE(test.host);
        auto owner = tab(test.isPrivate, test.isGhost);
        fetchAndWait(test.host, server.url("/icon.png"), owner);
        EXPECT_TRUE(owner->favicon.get());
        EXPECT_EQ(cache().image(test.host), owner->favicon.get());
        EXPECT_FALSE(fileExists(iconFile(test.host)));
    }
    // Looks at the folder rather than at one path, so an icon saved under an unexpected name would
    // be noticed.
    EXPECT_EQ(test::namesStartingWith(iconsFolder()), std::vector<std::string>());
}

TEST_F(FaviconCacheTest, noFileNameIsBuiltFromAnUnsafeHost)
{
    // An icon beside the folder, which "../outside" would name.
    ASSERT_TRUE(writeAtomically(pngIcon, folder.file("outside.png")));
    for (const char* host : { "../outside", "a/b", "..", "site..test", ".hidden", "evil host", "back\\slash", "", "nul\x01" }) {
        SCOPED_TRACE(host);
        EXPECT_FALSE(FaviconCache::isUsableHost(host));
        // Joined the way iconFile() does it, the first host leads to "Favicons/../outside.png",
        // which exists. Finding no image therefore means the host was refused, not that a file was
        // missing.
        EXPECT_FALSE(cache().image(host));
        auto owner = tab();
        cache().fetch(host, server.url("/icon.png"), owner);
        // Checked without waiting: the refusal happens inside fetch(), before a download is
        // counted.
        EXPECT_EQ(cache().pendingDownloads(), 0u);
    }
    EXPECT_EQ(server.requests(), 0);
    for (const char* host : { "site.test", "WWW.Site.Test", "127.0.0.1", "::1", "xn--bcher-kva.test", "my_host" })
        EXPECT_TRUE(FaviconCache::isUsableHost(host)) << host;
}

TEST_F(FaviconCacheTest, aMissWithAFullMemoryEmptiesItFirst)
{
    // The expected result follows from memoryLimit: a miss leaves a smaller memory alone and
    // empties one that has reached the limit.
    for (size_t filled : { size_t(400), size_t(401) }) {
        SCOPED_TRACE(filled);
        // Drops the icons the previous round left in memory, so that the count starts from 0.
        restart();
        for (size_t index = 0; index < filled; ++index) {
            std::string host = std::to_string(index);
            host.append(".test");
            // The icons are placed as files, which fills memory through image() without hundreds
            // of downloads.
            ASSERT_TRUE(writeAtomically(pngIcon, iconFile(host)));
            ASSERT_TRUE(cache().image(host));
        }
        ASSERT_EQ(cache().memoryCount(), filled);
        // This host has neither an entry in memory nor a file, so the lookup is a true miss.
        EXPECT_FALSE(cache().image("absent.test"));
        EXPECT_EQ(cache().memoryCount(), filled >= FaviconCache::memoryLimit ? 0u : filled);
    }
}

TEST_F(FaviconCacheTest, aTabClosedDuringTheDownloadStillLeavesTheIconStored)
{
    auto owner = tab();
    cache().fetch("closed.test", server.url("/icon.png"), owner);
    // The weak pointer shows that the cache does not keep the tab alive: it expires as soon as the
    // test lets go of its own reference. fetchAndWait() would not do here, as the tab must go
    // between the fetch and the wait.
    std::weak_ptr<BrowserTab> watched = owner;
    owner.reset();
    EXPECT_TRUE(watched.expired());
    ASSERT_TRUE(test::runUntil([&] { return cache().pendingDownloads() == 0; }));
    SerialQueue::disk().drain();
    EXPECT_TRUE(isStoredIcon(readFile(iconFile("closed.test"))));
    EXPECT_TRUE(cache().image("closed.test"));
}

TEST_F(FaviconCacheTest, aCacheThatGoesCancelsItsDownloads)
{
    auto owner = tab();
    cache().fetch("gone.test", server.url("/icon.png"), owner);
    // Destroys the cache right after the fetch. Calling cache() below would build a new one, so
    // only the tab is examined.
    restart();
    // Gives a late answer time to arrive; without this the next check would hold merely because
    // the main loop had not run.
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_FALSE(owner->favicon.get());
}

}
}
