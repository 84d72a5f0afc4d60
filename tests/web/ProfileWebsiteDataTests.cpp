#include "TestServer.h"
#include "TestSupport.h"
#include "TestWaits.h"

#include "platform/FileSystem.h"
#include "storage/DataFolders.h"
#include "web/ProfileWebsiteData.h"
#include "web/WebProcessSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include <webkit/webkit.h>

namespace vantrel {

TEST(ProfileWebsiteData, theProfileSessionKeepsItsDataInTheProfileFolders)
{
    gtk_init();
    WebKitNetworkSession* session = profileNetworkSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session, profileNetworkSession()) << "one session for the run";
    EXPECT_FALSE(webkit_network_session_is_ephemeral(session));
    WebKitWebsiteDataManager* manager = webkit_network_session_get_website_data_manager(session);
    EXPECT_STREQ(webkit_website_data_manager_get_base_data_directory(manager), websiteDataFolder().c_str());
    EXPECT_STREQ(webkit_website_data_manager_get_base_cache_directory(manager), websiteCacheFolder().c_str());
    EXPECT_EQ(websiteDataFolder(), dataRoot() + "/WebsiteData");
    EXPECT_TRUE(directoryExists(websiteDataFolder()));
}

TEST(ProfileWebsiteData, cookiesAreKeptInTheSessionsSqliteFile)
{
    gtk_init();
    test::TemporaryFolder folder;
    std::string data = folder.file("data");
    std::string cache = folder.file("cache");
    WebKitNetworkSession* session = makePersistentNetworkSession(data, cache);
    WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session);
    SoupCookie* cookie = soup_cookie_new("vantrel", "1", "example.com", "/", 3600);
    bool added = false;
    webkit_cookie_manager_add_cookie(cookies, cookie, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer flag) {
            *static_cast<bool*>(flag) = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        },
        &added);
    ASSERT_TRUE(test::runUntil([&] { return added; }, 20));
    soup_cookie_free(cookie);
    ASSERT_TRUE(test::runUntil([&] { return fileExists(cookieDatabasePath(data)); }, 20));
    g_object_unref(session);
}

namespace {

// Loads `url` in `view` and waits until the load finished.
[[nodiscard]] bool loadAndWait(WebKitWebView* view, const std::string& url)
{
    bool finished = false;
    gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
        if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(flag) = true;
    }), &finished);
    webkit_web_view_load_uri(view, url.c_str());
    bool done = test::runUntil([&] { return finished; }, 30);
    g_signal_handler_disconnect(view, handler);
    return done;
}

// Whether a request's Cookie header carries `cookie` ("name=value").
bool sendsCookie(const std::string& header, const std::string& cookie)
{
    size_t start = 0;
    while (start <= header.size()) {
        size_t end = header.find("; ", start);
        if (header.compare(start, end == std::string::npos ? std::string::npos : end - start, cookie) == 0)
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 2;
    }
    return false;
}

}

// On the profile's own session: a web view on a session of its own would
// leave WebKit a web process of that session to hand to the next tests.
TEST(ProfileWebsiteData, clearingEverythingLeavesTheSiteNoCookieOnTheNextVisit)
{
    gtk_init();
    WebKitNetworkSession* session = profileNetworkSession();
    ASSERT_TRUE(session);
    test::TestServer server;
    std::vector<std::string> cookiesSeen;
    server.handle("/login", [](const test::TestServer::Request&) {
        test::TestServer::Response response;
        response.body = "<p>connecté</p>";
        response.headers.push_back({ "Set-Cookie", "session=abc123; Path=/; Max-Age=3600" });
        return response;
    });
    server.handle("/home", [&](const test::TestServer::Request& request) {
        cookiesSeen.push_back(request.header("cookie"));
        test::TestServer::Response response;
        response.body = "<p>accueil</p>";
        return response;
    });
    // Like every view the program makes, after the sandbox has its folders.
    WebProcessSandbox::prepare();
    auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr)));

    ASSERT_TRUE(loadAndWait(view, server.url("/login")));
    ASSERT_TRUE(loadAndWait(view, server.url("/home")));
    ASSERT_EQ(cookiesSeen.size(), 1u);
    // Cookies do not tell ports apart: one that an earlier test left for
    // this host may come along with the site's own.
    EXPECT_TRUE(sendsCookie(cookiesSeen[0], "session=abc123")) << cookiesSeen[0] << ": the site's cookie is kept between visits";

    std::optional<bool> cleared;
    clearProfileWebsiteData([&](bool succeeded) { cleared = succeeded; });
    ASSERT_TRUE(test::runUntil([&] { return cleared.has_value(); }, 30));
    EXPECT_TRUE(*cleared);

    ASSERT_TRUE(loadAndWait(view, server.url("/home")));
    ASSERT_EQ(cookiesSeen.size(), 2u);
    EXPECT_EQ(cookiesSeen[1], "") << "no cookie comes back after the website data was cleared";
    g_object_unref(view);
}

// A web process of the session whose page runs an endless script never
// does its share of a removal, and WebKit waits for it: the caller hears
// "failed" once the bound passed, WebKit's answer after the process ended
// changes nothing, and the session clears again once the process is gone.
TEST(ProfileWebsiteData, aWebProcessThatStoppedAnsweringFailsTheClearWhenItsBoundPasses)
{
    gtk_init();
    WebKitNetworkSession* session = profileNetworkSession();
    ASSERT_TRUE(session);
    test::TestServer server;
    server.handle("/busy", [](const test::TestServer::Request&) {
        test::TestServer::Response response;
        response.body = "<p>occupé</p>";
        return response;
    });
    WebProcessSandbox::prepare();
    auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr)));
    // Whatever happens below, the busy process does not outlive the test:
    // it would hold the next tests' removals in the same session.
    struct EndProcess {
        WebKitWebView* view;
        ~EndProcess()
        {
            webkit_web_view_terminate_web_process(view);
            g_object_unref(view);
        }
    } endProcess { view };
    ASSERT_TRUE(loadAndWait(view, server.url("/busy")));

    // The script never returns: the web process takes the removal's message
    // after it, in order, and never gets to it.
    webkit_web_view_evaluate_javascript(view, "for (;;) {}", -1, nullptr, nullptr, nullptr, nullptr, nullptr);

    const double bound = 4.0;
    // Shared with the answer, which may outlive a test that failed early.
    struct Answers {
        int count = 0;
        std::optional<bool> cleared;
    };
    auto answers = std::make_shared<Answers>();
    auto started = std::chrono::steady_clock::now();
    clearAllWebsiteData(session, [answers](bool succeeded) {
        ++answers->count;
        answers->cleared = succeeded;
    }, bound);
    ASSERT_TRUE(test::runUntil([&] { return answers->cleared.has_value(); }, bound + 30)) << "the clear answers once its bound passed";
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(*answers->cleared) << "a clear WebKit never finished is a failure";
    EXPECT_GE(waited, bound) << "the answer is the bound's, not WebKit's";

    // The process ends, WebKit finishes the removal it held: nobody hears it.
    webkit_web_view_terminate_web_process(view);
    ASSERT_TRUE(test::runPast(2));
    EXPECT_EQ(answers->count, 1) << "one answer for one clear";

    std::optional<bool> clearedAgain;
    clearAllWebsiteData(session, [&](bool succeeded) { clearedAgain = succeeded; });
    ASSERT_TRUE(test::runUntil([&] { return clearedAgain.has_value(); }, 30));
    EXPECT_TRUE(*clearedAgain) << "the session clears once the process is gone";
    ASSERT_TRUE(loadAndWait(view, server.url("/busy"))) << "the view loads again in a new web process";
}

TEST(ProfileWebsiteData, withoutASessionClearingAnswersNoOnALaterTurn)
{
    std::optional<bool> cleared;
    clearAllWebsiteData(nullptr, [&](bool succeeded) { cleared = succeeded; });
    EXPECT_FALSE(cleared.has_value()) << "the answer never comes before the call returns";
    ASSERT_TRUE(test::runUntil([&] { return cleared.has_value(); }, 5));
    EXPECT_FALSE(*cleared);
}

}
