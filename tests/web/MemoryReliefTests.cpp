// Memory pressure empties the profile's URL cache: the emptier the web layer
// installs for the browser state drops what WebKit kept of earlier answers.
#include "WebTestSupport.h"

#include "browser/BrowserHooks.h"

#include <gtest/gtest.h>

namespace vantrel::test {
namespace {

class MemoryReliefTest : public WebTest {
protected:
    TestServer m_server;
};

TEST_F(MemoryReliefTest, theUrlCacheEmptierDropsTheProfilesCachedAnswers)
{
    m_server.handle("/cached.js", [](const TestServer::Request&) {
        return TestServer::Response { .contentType = "text/javascript", .body = "window.loadedScript = true;", .headers = { { "Cache-Control", "public, max-age=3600" } } };
    });
    for (const char* path : { "/one", "/two", "/three", "/four" })
        m_server.page(path, "<!doctype html><title>page</title><script src=\"/cached.js\"></script>");
    auto tab = openTab();
    auto scriptRequests = [&] { return m_server.requestsFor("/cached.js").size(); };

    ASSERT_TRUE(loadAndWait(tab, m_server.url("/one")));
    ASSERT_EQ(scriptRequests(), 1u);
    ASSERT_TRUE(loadAndWait(tab, m_server.url("/two")));
    ASSERT_EQ(scriptRequests(), 1u) << "the script should come from the cache";

    emptyURLCache();
    // The engine empties its caches on its own time: later pages fetch the
    // script again once it has.
    int page = 0;
    EXPECT_TRUE(runUntil([&] {
        EXPECT_TRUE(loadAndWait(tab, m_server.url("/three?" + std::to_string(++page))));
        return scriptRequests() == 2u;
    }, 20));
    EXPECT_EQ(evaluate(tab, "String(window.loadedScript)"), std::optional<std::string>("true"));
}

}
}
