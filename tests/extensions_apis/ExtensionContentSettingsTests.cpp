// chrome.contentSettings from an extension written like a store one, on
// real WebKit views and a SoupServer reached as two sites (127.0.0.1 and
// localhost): JavaScript blocked for one site does not run there but runs on
// the other, a notification or position request is answered by the rules
// without reaching the browser, the most specific pattern wins, clear()
// and unloading give the browser's own behaviour back, private tabs never
// follow the rules, and what cannot be honoured is refused with why.
#include "RuntimeTestFixture.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* siteRulesID = "local-regles-sites";

class ExtensionContentSettingsTest : public ExtensionRuntimeTest {
protected:
    ExtensionContentSettingsTest()
    {
        // The title tells whether the page's script ran.
        server.page("/script", "<!DOCTYPE html><html><head><title>sans script</title></head><body><script>document.title = 'script';</script></body></html>");
    }

    InstalledExtension siteRules { siteRulesID, "Règles des sites", true, fixture("site-rules-extension") };

    bool start()
    {
        extensions->items.set({ record, siteRules });
        return loadExtension(siteRules) && backgroundReady(siteRulesID, "typeof globalThis.ask === 'function'");
    }

    json ask(const std::string& call)
    {
        std::string name = "call" + std::to_string(++m_calls);
        evaluateIn(runtime->backgroundView(siteRulesID), "ask(" + json(name).dump() + ", () => " + call + "); 0");
        std::string key = "globalThis.answers[" + json(name).dump() + "]";
        if (!backgroundReady(siteRulesID, key + " !== undefined"))
            return json();
        return backgroundValue(siteRulesID, key);
    }

    // The server's page reached under another host name: another site.
    std::string onLocalhost(const std::string& path)
    {
        std::string address = server.url(path);
        address.replace(address.find("127.0.0.1"), 9, "localhost");
        return address;
    }

    std::string titleAfterLoading(const std::shared_ptr<BrowserTab>& tab, const std::string& address)
    {
        if (!loadAndWait(tab, address))
            return "not loaded";
        // The view names its page's title a moment after the load ends.
        std::string title;
        EXPECT_TRUE(runUntil([&] {
            const char* named = webkit_web_view_get_title(viewOf(tab));
            title = named ? named : "";
            return !title.empty();
        }, pageTimeout)) << "the page never named its title";
        return title;
    }

    // Asks the page for a permission and answers what it got; counts the
    // requests that reached the browser's own handling.
    std::string request(const std::shared_ptr<BrowserTab>& tab, const std::string& script)
    {
        evaluate(tab, "window.__got = undefined; " + script + "; 0");
        std::string got;
        EXPECT_TRUE(runUntil([&] {
            got = evaluate(tab, "String(window.__got)").value_or("undefined");
            return got != "undefined";
        }, pageTimeout)) << "the page never set its answer";
        return got;
    }

    void countRequestsReachingTheBrowser(const std::shared_ptr<BrowserTab>& tab)
    {
        g_signal_connect(viewOf(tab), "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            webkit_permission_request_deny(request);
            return TRUE;
        }),
            &browserAsked);
    }

    int browserAsked { 0 };

private:
    int m_calls { 0 };
};

constexpr const char* askNotification = "Notification.requestPermission().then((answer) => { window.__got = answer; })";
constexpr const char* askPosition = "navigator.geolocation.getCurrentPosition(() => { window.__got = 'position'; }, (error) => { window.__got = 'error ' + error.code; })";

TEST_F(ExtensionContentSettingsTest, javascriptBlockedForOneSiteRunsOnAnotherAndComesBackWhenCleared)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(ask("chrome.contentSettings.javascript.set({ primaryPattern: 'http://127.0.0.1/*', setting: 'block' })"), (json { { "ok", nullptr } }));
    // A broader allow loses to the more specific block.
    EXPECT_EQ(ask("chrome.contentSettings.javascript.set({ primaryPattern: '<all_urls>', setting: 'allow' })"), (json { { "ok", nullptr } }));
    EXPECT_EQ(ask("chrome.contentSettings.javascript.get({ primaryUrl: " + json(server.url("/script")).dump() + " })"),
        (json { { "ok", { { "setting", "block" } } } }));

    auto tab = openTab();
    EXPECT_EQ(titleAfterLoading(tab, server.url("/script")), "sans script");
    EXPECT_EQ(titleAfterLoading(tab, onLocalhost("/script")), "script");
    // Back on the blocked site in the same view.
    EXPECT_EQ(titleAfterLoading(tab, server.url("/script")), "sans script");
    // A private tab never follows an extension's rules.
    auto hidden = openTab(Kind::isPrivate);
    EXPECT_EQ(titleAfterLoading(hidden, server.url("/script")), "script");

    EXPECT_EQ(ask("chrome.contentSettings.javascript.clear({})"), (json { { "ok", nullptr } }));
    EXPECT_EQ(titleAfterLoading(tab, server.url("/script")), "script");

    // Unloading takes the rules away too.
    EXPECT_EQ(ask("chrome.contentSettings.javascript.set({ primaryPattern: '*://127.0.0.1/*', setting: 'block' })"), (json { { "ok", nullptr } }));
    EXPECT_EQ(titleAfterLoading(tab, server.url("/script")), "sans script");
    runtime->unload(siteRulesID);
    EXPECT_EQ(titleAfterLoading(tab, server.url("/script")), "script");
}

TEST_F(ExtensionContentSettingsTest, permissionRequestsAreAnsweredByTheRulesWithoutReachingTheBrowser)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(ask("chrome.contentSettings.notifications.set({ primaryPattern: 'http://127.0.0.1/*', setting: 'block' })"), (json { { "ok", nullptr } }));
    EXPECT_EQ(ask("chrome.contentSettings.notifications.set({ primaryPattern: 'http://localhost/*', setting: 'allow' })"), (json { { "ok", nullptr } }));
    EXPECT_EQ(ask("chrome.contentSettings.location.set({ primaryPattern: 'http://127.0.0.1/*', setting: 'block' })"),
        (json { { "ok", nullptr } }));

    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    countRequestsReachingTheBrowser(tab);
    EXPECT_EQ(request(tab, askNotification), "denied");
    EXPECT_EQ(request(tab, askPosition), "error 1");
    EXPECT_EQ(browserAsked, 0);
    ASSERT_TRUE(loadAndWait(tab, onLocalhost("/")));
    EXPECT_EQ(request(tab, askNotification), "granted");
    EXPECT_EQ(browserAsked, 0);

    // Without the rules, the browser's own handling answers again.
    EXPECT_EQ(ask("chrome.contentSettings.notifications.clear({})"), (json { { "ok", nullptr } }));
    EXPECT_EQ(ask("chrome.contentSettings.location.clear({})"), (json { { "ok", nullptr } }));
    ASSERT_TRUE(loadAndWait(tab, server.url("/two")));
    EXPECT_EQ(request(tab, askPosition), "error 1");
    EXPECT_EQ(browserAsked, 1);
}

TEST_F(ExtensionContentSettingsTest, whatCannotBeHonouredIsRefusedWithWhy)
{
    ASSERT_TRUE(start());
    struct Case {
        const char* call;
        const char* error;
    };
    const Case refused[] = {
        { "chrome.contentSettings.cookies.set({ primaryPattern: '<all_urls>', setting: 'block' })", "one cookie policy for the whole profile" },
        { "chrome.contentSettings.location.set({ primaryPattern: '<all_urls>', setting: 'ask' })", "\"ask\" cannot be honoured" },
        { "chrome.contentSettings.javascript.set({ primaryPattern: '<all_urls>', setting: 'ask' })", "'setting' must be one of" },
        { "chrome.contentSettings.javascript.set({ primaryPattern: 'http://example.org/path', setting: 'block' })", "is invalid" },
        { "chrome.contentSettings.javascript.set({ primaryPattern: 'ftp://example.org/*', setting: 'block' })", "is invalid" },
        { "chrome.contentSettings.javascript.set({ primaryPattern: '<all_urls>', setting: 'block', scope: 'incognito_session_only' })",
            "incognito" },
        { "chrome.contentSettings.images.set({ primaryPattern: 42, setting: 'block' })", "'primaryPattern' must be a string" },
        { "chrome.contentSettings.javascript.get({ primaryUrl: 'pas une adresse' })", "is invalid" },
    };
    for (const auto& entry : refused) {
        json answer = ask(entry.call);
        ASSERT_TRUE(answer.contains("error")) << entry.call << " " << answer.dump();
        EXPECT_NE(answer["error"].get<std::string>().find(entry.error), std::string::npos) << entry.call << " " << answer.dump();
    }
    // Nothing refused was kept: the browser's own answers.
    EXPECT_EQ(ask("chrome.contentSettings.javascript.get({ primaryUrl: 'https://example.org/' })"), (json { { "ok", { { "setting", "allow" } } } }));
    EXPECT_EQ(ask("chrome.contentSettings.location.get({ primaryUrl: 'https://example.org/' })"), (json { { "ok", { { "setting", "block" } } } }));
}

}
}
