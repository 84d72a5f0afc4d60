#include "LibraryTestSupport.h"

#include "browser/BrowserTab.h"
#include "library/FaviconCache.h"

#include <gtest/gtest.h>

#include <libsoup/soup.h>

#include <map>

namespace vantrel {
namespace {

using test::makeURL;

// A 1 × 1 PNG.
const std::string pngIcon = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
                                        "\0\0\0\rIDATx\x9c" "c\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae" "B`\x82",
    67);

// An HTTP server on 127.0.0.1 that answers each path with a fixed response
// and counts the requests.
class IconServer {
public:
    struct Response {
        unsigned status { 200 };
        std::string contentType { "image/png" };
        std::string body;
    };

    IconServer()
        : m_server(soup_server_new(nullptr, nullptr))
    {
        soup_server_add_handler(m_server, nullptr, &IconServer::handle, this, nullptr);
        GError* error = nullptr;
        soup_server_listen_local(m_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        EXPECT_EQ(error, nullptr);
        GSList* uris = soup_server_get_uris(m_server);
        m_port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~IconServer() { g_object_unref(m_server); }

    void serve(const std::string& path, Response response) { m_routes[path] = std::move(response); }
    Url url(const std::string& path, const std::string& scheme = "http") const { return makeURL(scheme + "://127.0.0.1:" + std::to_string(m_port) + path); }
    int requests() const { return m_requests; }

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data)
    {
        auto* self = static_cast<IconServer*>(data);
        ++self->m_requests;
        auto found = self->m_routes.find(path);
        if (found == self->m_routes.end()) {
            soup_server_message_set_status(message, 404, nullptr);
            return;
        }
        soup_server_message_set_status(message, found->second.status, nullptr);
        soup_server_message_set_response(message, found->second.contentType.c_str(), SOUP_MEMORY_COPY, found->second.body.data(), found->second.body.size());
    }

    SoupServer* m_server;
    int m_port { 0 };
    int m_requests { 0 };
    std::map<std::string, Response> m_routes;
};

class FaviconCacheTest : public testing::Test {
protected:
    FaviconCacheTest() { server.serve("/icon.png", { .body = pngIcon }); }
    ~FaviconCacheTest() override { SerialQueue::disk().drain(); }

    FaviconCache& cache()
    {
        if (!m_cache)
            m_cache = std::make_unique<FaviconCache>(FaviconCache::Dependencies { iconsFolder() });
        return *m_cache;
    }
    void restart() { m_cache.reset(); }

    std::string iconsFolder() const { return ensureDirectory(folder.file("Favicons")); }
    std::string iconFile(const std::string& host) const { return joinPath(iconsFolder(), host + ".png"); }

    static std::shared_ptr<BrowserTab> tab(bool isPrivate = false, bool isGhost = false)
    {
        return BrowserTab::create({ .url = makeURL("https://site.test/"), .title = "Site", .isGhost = isGhost, .isPrivate = isPrivate });
    }

    // Fetches and waits until the download (if one started) has ended.
    void fetchAndWait(const std::string& host, const Url& url, const std::shared_ptr<BrowserTab>& owner)
    {
        cache().fetch(host, url, owner);
        ASSERT_TRUE(test::runUntil([&] { return cache().pendingDownloads() == 0; }));
        SerialQueue::disk().drain();
    }

    test::TemporaryFolder folder;
    IconServer server;
    std::unique_ptr<FaviconCache> m_cache;
};

TEST_F(FaviconCacheTest, aDownloadedIconReachesTheTabMemoryAndItsFile)
{
    auto owner = tab();
    fetchAndWait("site.test", server.url("/icon.png"), owner);

    ASSERT_TRUE(owner->favicon.get());
    EXPECT_EQ(readFile(iconFile("site.test")), pngIcon);
    EXPECT_EQ(cache().image("site.test"), owner->favicon.get());
    EXPECT_EQ(server.requests(), 1);
}

TEST_F(FaviconCacheTest, aHostThatHasAnIconKeepsItWithoutDownloading)
{
    fetchAndWait("site.test", server.url("/icon.png"), tab());
    auto other = tab();
    fetchAndWait("site.test", server.url("/new-icon.png"), other);
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(other->favicon.get(), cache().image("site.test"));

    // After a restart the icon comes from its file, then from memory.
    restart();
    auto first = cache().image("site.test");
    ASSERT_TRUE(first);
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

TEST_F(FaviconCacheTest, anAnswerThatIsNotAnIconChangesNothing)
{
    server.serve("/page.html", { .contentType = "text/html", .body = "<html><body>Bonjour</body></html>" });
    server.serve("/missing.png", { .status = 404, .body = pngIcon });
    server.serve("/huge.png", { .body = pngIcon + std::string(FaviconCache::maximumIconBytes, '\0') });
    for (const char* path : { "/page.html", "/missing.png", "/huge.png", "/nothing-here.png" }) {
        SCOPED_TRACE(path);
        auto owner = tab();
        fetchAndWait("bad.test", server.url(path), owner);
        EXPECT_FALSE(owner->favicon.get());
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
    for (auto test : { Case { "private.test", true, false }, Case { "ghost.test", false, true } }) {
        SCOPED_TRACE(test.host);
        auto owner = tab(test.isPrivate, test.isGhost);
        fetchAndWait(test.host, server.url("/icon.png"), owner);
        EXPECT_TRUE(owner->favicon.get());
        EXPECT_EQ(cache().image(test.host), owner->favicon.get());
        EXPECT_FALSE(fileExists(iconFile(test.host)));
    }
    EXPECT_EQ(test::namesStartingWith(iconsFolder()), std::vector<std::string>());
}

TEST_F(FaviconCacheTest, noFileNameIsBuiltFromAnUnsafeHost)
{
    // An icon beside the folder, which "../outside" would name.
    ASSERT_TRUE(writeAtomically(pngIcon, folder.file("outside.png")));
    for (const char* host : { "../outside", "a/b", "..", "site..test", ".hidden", "evil host", "back\\slash", "", "nul\x01" }) {
        SCOPED_TRACE(host);
        EXPECT_FALSE(FaviconCache::isUsableHost(host));
        EXPECT_FALSE(cache().image(host));
        auto owner = tab();
        cache().fetch(host, server.url("/icon.png"), owner);
        EXPECT_EQ(cache().pendingDownloads(), 0u);
    }
    EXPECT_EQ(server.requests(), 0);
    for (const char* host : { "site.test", "WWW.Site.Test", "127.0.0.1", "::1", "xn--bcher-kva.test", "my_host" })
        EXPECT_TRUE(FaviconCache::isUsableHost(host)) << host;
}

TEST_F(FaviconCacheTest, aMissWithAFullMemoryEmptiesItFirst)
{
    for (size_t filled : { size_t(400), size_t(401) }) {
        SCOPED_TRACE(filled);
        restart();
        for (size_t index = 0; index < filled; ++index) {
            std::string host = std::to_string(index);
            host.append(".test");
            ASSERT_TRUE(writeAtomically(pngIcon, iconFile(host)));
            ASSERT_TRUE(cache().image(host));
        }
        ASSERT_EQ(cache().memoryCount(), filled);
        EXPECT_FALSE(cache().image("absent.test"));
        EXPECT_EQ(cache().memoryCount(), filled >= FaviconCache::memoryLimit ? 0u : filled);
    }
}

TEST_F(FaviconCacheTest, aTabClosedDuringTheDownloadStillLeavesTheIconStored)
{
    auto owner = tab();
    cache().fetch("closed.test", server.url("/icon.png"), owner);
    std::weak_ptr<BrowserTab> watched = owner;
    owner.reset();
    EXPECT_TRUE(watched.expired());
    ASSERT_TRUE(test::runUntil([&] { return cache().pendingDownloads() == 0; }));
    SerialQueue::disk().drain();
    EXPECT_EQ(readFile(iconFile("closed.test")), pngIcon);
    EXPECT_TRUE(cache().image("closed.test"));
}

TEST_F(FaviconCacheTest, aCacheThatGoesCancelsItsDownloads)
{
    auto owner = tab();
    cache().fetch("gone.test", server.url("/icon.png"), owner);
    restart();
    test::runFor(0.2);
    EXPECT_FALSE(owner->favicon.get());
}

}
}
