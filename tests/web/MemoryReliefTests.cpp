// Memory pressure empties the profile's URL cache: the emptier the web layer
// installs for the browser state drops what WebKit kept of earlier answers.
#include "WebTestSupport.h"

#include "browser/BrowserHooks.h"
#include "web/ProfileWebsiteData.h"

#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

class MemoryReliefTest : public WebTest {
protected:
    // The origins whose answers the profile's session keeps in its cache.
    std::vector<std::string> cachedOrigins()
    {
        struct Fetch {
            bool done { false };
            std::vector<std::string> origins;
        } fetch;
        WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(profileNetworkSession());
        webkit_website_data_manager_fetch(manager, WEBKIT_WEBSITE_DATA_DISK_CACHE, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* fetch = static_cast<Fetch*>(data);
            GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            for (GList* record = records; record; record = record->next)
                fetch->origins.push_back(webkit_website_data_get_name(static_cast<WebKitWebsiteData*>(record->data)));
            g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
            fetch->done = true;
        }, &fetch);
        EXPECT_TRUE(runUntil([&] { return fetch.done; }, 10));
        return fetch.origins;
    }

    bool cachesServerAnswers()
    {
        auto origins = cachedOrigins();
        return std::find(origins.begin(), origins.end(), "127.0.0.1") != origins.end();
    }

    TestServer m_server;
};

TEST_F(MemoryReliefTest, theUrlCacheEmptierDropsTheProfilesCachedAnswers)
{
    m_server.handle("/cached.js", [](const TestServer::Request&) {
        return TestServer::Response { .contentType = "text/javascript", .body = "window.loadedScript = true;", .headers = { { "Cache-Control", "public, max-age=3600" } } };
    });
    m_server.page("/", "<!doctype html><title>page</title><script src=\"/cached.js\"></script>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, m_server.url("/")));
    ASSERT_EQ(evaluate(tab, "String(window.loadedScript)"), std::optional<std::string>("true"));
    // The engine writes its cache on its own time.
    ASSERT_TRUE(runUntil([&] { return cachesServerAnswers(); }, 20));

    // What the browser state's memory relief calls. The engine may still
    // write an answer it held when the cache was emptied (the script's, as
    // the page's came first): an origin that stays is emptied once more,
    // after which the page has nothing left to write.
    emptyURLCache();
    if (!runUntil([&] { return !cachesServerAnswers(); }, 10)) {
        emptyURLCache();
        EXPECT_TRUE(runUntil([&] { return !cachesServerAnswers(); }, 20));
    }
}

}
}
