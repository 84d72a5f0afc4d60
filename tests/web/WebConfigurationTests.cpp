#include "WebTestSupport.h"

#include "browser/BrowserTab.h"
#include "web/ProfileWebsiteData.h"
#include "web/WebConfigFactory.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

class WebConfigurationTest : public WebTest {
protected:
    // A page that shows the cookie it was sent, and one that sets it.
    WebConfigurationTest()
    {
        server.handle("/show", [](const TestServer::Request& request) {
            std::string cookie = request.header("Cookie");
            TestServer::Response response;
            response.body = "<title>" + (cookie.empty() ? std::string("aucun") : cookie) + "</title>";
            return response;
        });
        server.handle("/set", [](const TestServer::Request& request) {
            TestServer::Response response;
            response.body = "<title>posé</title>";
            response.headers.push_back({ "Set-Cookie", "qui=" + request.query + "; Path=/" });
            return response;
        });
    }

    std::string cookieSeenBy(const std::shared_ptr<BrowserTab>& tab)
    {
        EXPECT_TRUE(loadAndWait(tab, server.url("/show")));
        EXPECT_TRUE(runUntil([&] { return tab->title.get() != "Nouvel onglet" && tab->title.get() != "posé"; }, pageTimeout)) << "the page never showed its cookie";
        return tab->title.get();
    }

    void setCookie(const std::shared_ptr<BrowserTab>& tab, const std::string& value)
    {
        ASSERT_TRUE(loadAndWait(tab, server.url("/set?" + value)));
    }

    TestServer server;
};

TEST_F(WebConfigurationTest, theUserAgentEndsWithTheBrowsersSuffix)
{
    std::string agent = browserUserAgent();
    EXPECT_TRUE(agent.ends_with(" Version/18.4 Safari/605.1.15")) << agent;
    EXPECT_EQ(agent.find("Version/18.4"), agent.rfind("Version/")) << "WebKit's own version is replaced, not repeated: " << agent;

    server.handle("/agent", [](const TestServer::Request& request) {
        TestServer::Response response;
        response.body = "<title>" + request.header("User-Agent") + "</title>";
        return response;
    });
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/agent")));
    EXPECT_TRUE(runUntil([&] { return tab->title.get() == agent; }, pageTimeout)) << tab->title.get();
}

TEST_F(WebConfigurationTest, eachKindOfTabGetsItsNetworkSession)
{
    auto ordinary = makeWebViewConfiguration(false, false);
    auto firstPrivate = makeWebViewConfiguration(false, true);
    auto secondPrivate = makeWebViewConfiguration(false, true);
    auto firstGhost = makeWebViewConfiguration(true, false);
    auto secondGhost = makeWebViewConfiguration(true, false);
    auto agentBrowser = makeWebViewConfiguration(true, true);

    EXPECT_EQ(ordinary->networkSession.get(), profileNetworkSession());
    EXPECT_FALSE(webkit_network_session_is_ephemeral(ordinary->networkSession.get()));
    EXPECT_EQ(firstPrivate->networkSession, secondPrivate->networkSession);
    EXPECT_TRUE(webkit_network_session_is_ephemeral(firstPrivate->networkSession.get()));
    EXPECT_NE(firstGhost->networkSession, secondGhost->networkSession);
    EXPECT_TRUE(webkit_network_session_is_ephemeral(firstGhost->networkSession.get()));
    EXPECT_NE(agentBrowser->networkSession, firstPrivate->networkSession) << "the ghost flag wins";
    EXPECT_TRUE(webkit_network_session_is_ephemeral(agentBrowser->networkSession.get()));

    resetSharedPrivateSession();
    auto afterWipe = makeWebViewConfiguration(false, true);
    EXPECT_NE(afterWipe->networkSession, firstPrivate->networkSession);
    EXPECT_EQ(afterWipe->networkSession.get(), sharedPrivateNetworkSession());
}

TEST_F(WebConfigurationTest, cookiesStayWithinTheirKindOfTab)
{
    setCookie(openTab(Kind::ordinary), "ordinaire");
    EXPECT_EQ(cookieSeenBy(openTab(Kind::isPrivate)), "aucun");
    EXPECT_EQ(cookieSeenBy(openTab(Kind::ghost)), "aucun");

    setCookie(openTab(Kind::isPrivate), "prive");
    EXPECT_EQ(cookieSeenBy(openTab(Kind::isPrivate)), "qui=prive") << "private tabs share one session";
    EXPECT_EQ(cookieSeenBy(openTab(Kind::ordinary)), "qui=ordinaire");

    auto ghost = openTab(Kind::ghost);
    setCookie(ghost, "fantome");
    EXPECT_EQ(cookieSeenBy(ghost), "qui=fantome");
    EXPECT_EQ(cookieSeenBy(openTab(Kind::ghost)), "aucun") << "every ghost tab is alone";
    EXPECT_EQ(cookieSeenBy(openTab(Kind::isPrivate)), "qui=prive");
    EXPECT_EQ(cookieSeenBy(openTab(Kind::ordinary)), "qui=ordinaire");
}

TEST_F(WebConfigurationTest, wipingThePrivateSessionForgetsItsCookies)
{
    setCookie(openTab(Kind::isPrivate), "avant");
    ASSERT_EQ(cookieSeenBy(openTab(Kind::isPrivate)), "qui=avant");
    store().wipePrivateSession();
    EXPECT_EQ(cookieSeenBy(openTab(Kind::isPrivate)), "aucun");
}

}
