// The shield on real pages: the compiled rule list against loads from a
// page, the shield-off hosts, third-party cookies and the cookie refuser.
// Pages are served under made-up host names through a test proxy on
// 127.0.0.1, so that first-party and third-party loads are what they would
// be on the web.
#include "WebTestSupport.h"
#include "TestWaits.h"

#include "library/PrivacyStats.h"
#include "platform/FileSystem.h"
#include "web/BuiltinRules.h"
#include "web/ContentBlocker.h"
#include "web/PageChannelHandlers.h"
#include "web/RuleListCompiler.h"
#include "web/ScriptMessageChannel.h"
#include "web/WebConfigFactory.h"

#include <gtest/gtest.h>

#include <glib/gstdio.h>
#include <algorithm>
#include <utime.h>

namespace vantrel::test {
namespace {

// Drives the content blocker against real web views and checks the outcome from both ends. The
// fixture builds a ContentBlocker over the test's settings, hooks it to the web views through two
// installers, and routes a tab's session to a local server by proxy. A typical test waits for the
// blocker's asynchronous start, registers pages, opens a proxied tab and loads a made-up host,
// then compares what the server received with the tab's counters, its toasts or values read from
// the page. Tests about compiling and storing lists use temporary folders of their own.
// PrivacyStats is shared by the whole program, so tests that read it first settle its pending save
// and its data.
class ContentShieldTest : public WebTest {
protected:
    ContentShieldTest()
    {
        m_settings.httpsUpgrade.set(false);
        installPageChannelHandlers();
        ScriptMessageChannel::install();
        // The callback captures the fixture, so the blocker must not outlive it; as a member it is
        // destroyed with it.
        m_blocker = std::make_unique<ContentBlocker>(ContentBlocker::Dependencies {
            storeFolder(), m_defaults, m_settings, [this] { m_store->reapplyContentRules(); } });
        // Both installers read m_blocker when they are called, not when they are set. A test that
        // replaces m_blocker therefore gets its own blocker used for the tabs it opens afterwards.
        setShieldRuleListsInstaller([this](WebKitUserContentManager* manager) { m_blocker->installActiveLists(manager); });
        setShieldScriptsInstaller([this](WebKitUserContentManager* manager) { m_blocker->installPageScripts(manager); });
    }

    ~ContentShieldTest() override
    {
        // The order matters: tabs go first, while the blocker and the server still exist, and then
        // the installers are cleared because they hold a pointer to this fixture. The members are
        // destroyed after this body has run.
        closeAllTabs();
        setShieldRuleListsInstaller({});
        setShieldScriptsInstaller({});
        // Null when the test opened no proxied tab. Otherwise the session is put back to the
        // default proxy mode, since the port it was given stops answering once m_server is gone.
        if (m_proxied)
            webkit_network_session_set_proxy_settings(m_proxied, WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
    }

    // One store folder for the program: WebKit keeps compiled lists there.
    static std::string storeFolder()
    {
        // Created on the first call and kept until the program ends, so a later test's start can
        // find lists that an earlier one compiled. A test that needs an empty store has to bring
        // its own folder.
        static TemporaryFolder folder;
        return folder.path();
    }

    // Runs the main loop until start calls back, and returns false if 60 seconds pass first. True
    // says that the start ended, not that a list is there, which is why some tests also check
    // builtIn() or cookieRules().
    [[nodiscard]] bool startBlocker()
    {
        bool finished = false;
        m_blocker->start([&] { finished = true; });
        return runUntil([&] { return finished; }, 60);
    }

    // Sends every load of the tab's session to the test server.
    void proxyThroughServer(const std::shared_ptr<BrowserTab>& tab)
    {
        // The proxy is a property of the session, not of the tab, so other tabs on the same
        // session are sent to the server as well.
        m_proxied = webkit_web_view_get_network_session(viewOf(tab));
        std::string proxy = "http://127.0.0.1:" + std::to_string(m_server.port());
        // The null argument means that no host bypasses the proxy. The made-up names need no DNS
        // entry, because the proxy receives the full address and the host name with it. The
        // settings object is ours to free after the call.
        WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
        webkit_network_session_set_proxy_settings(m_proxied, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
        webkit_network_proxy_settings_free(settings);
    }

    // All hosts end up at the one server, so a path alone does not say which site was asked; the
    // Host header does. The match is exact: the pages use the default port, so the header carries
    // the bare name, such as "news.test".
    size_t requestsTo(const std::string& host, const std::string& path) const
    {
        size_t count = 0;
        for (const auto& request : m_server.requestsFor(path))
            if (request.header("host") == host)
                ++count;
        return count;
    }

    // The proxy is in place before the caller's first load. Tests that depend on the compiled
    // lists start the blocker before they call this, so that the lists exist when the new view is
    // set up.
    std::shared_ptr<BrowserTab> openProxiedTab()
    {
        auto tab = openTab();
        proxyThroughServer(tab);
        return tab;
    }

    TestServer m_server;
    std::unique_ptr<ContentBlocker> m_blocker;
    // Borrowed from the web view, with no reference taken; null until a tab is proxied. The
    // destructor uses it after the tabs are closed, so the session has to outlive them.
    WebKitNetworkSession* m_proxied { nullptr };
};

// One image on a listed third-party host and one on the page's own host. The relative "/own.gif"
// follows whatever host served the page, so its request shows that the page got as far as loading
// images, while the other should leave no trace.
constexpr const char* trackerPage = R"(<!doctype html><title>news</title>
<img id="tracker" src="http://pixel.adnxs.com/pixel.gif">
<img id="own" src="/own.gif">)";

TEST_F(ContentShieldTest, aThirdPartyTrackerNeverReachesTheServerAndIsCounted)
{
    ASSERT_TRUE(startBlocker());
    // Checked on its own so that a list that failed to load or compile is reported here and not as
    // a puzzling network result further down.
    ASSERT_TRUE(m_blocker->builtIn());
    EXPECT_EQ(m_blocker->builtIn()->identifier(), ContentBlocker::builtInIdentifier());
    m_server.page("/", trackerPage);
    m_server.page("/own.gif", "");
    // Served although no request is expected, so that one that slipped through would get an
    // ordinary answer.
    m_server.page("/pixel.gif", "");
    auto tab = openProxiedTab();

    ASSERT_TRUE(loadAndWait(tab, "http://news.test/"));
    // The counter is raised some time after the load, so it has to be polled. Waiting for it also
    // gives the check below its meaning: a request that never comes cannot be waited for, but a
    // counted hit shows that the load was already decided.
    ASSERT_TRUE(runUntil([&] { return tab->trackersBlocked.get() >= 1; }, 10));
    EXPECT_EQ(requestsTo("pixel.adnxs.com", "/pixel.gif"), 0u);
    EXPECT_EQ(requestsTo("news.test", "/own.gif"), 1u);
    // The host is recorded as the listed domain: a hit on pixel.adnxs.com appears as "adnxs.com".
    EXPECT_EQ(tab->blockedHosts.get(), std::vector<std::string> { "adnxs.com" });
}

// The page is on adnxs.com and the image on ad.adnxs.com. Both belong to the same registrable
// domain, so the load is first-party and must reach the server although the domain is listed.
TEST_F(ContentShieldTest, theListedSiteStillLoadsItsOwnFiles)
{
    ASSERT_TRUE(startBlocker());
    m_server.page("/", R"(<!doctype html><img src="http://ad.adnxs.com/pixel.gif">)");
    m_server.page("/pixel.gif", "");
    auto tab = openProxiedTab();

    ASSERT_TRUE(loadAndWait(tab, "http://adnxs.com/"));
    ASSERT_TRUE(runUntil([&] { return requestsTo("ad.adnxs.com", "/pixel.gif") == 1; }, 10));
}

TEST_F(ContentShieldTest, aShieldOffHostLoadsTheTrackerAgain)
{
    ASSERT_TRUE(startBlocker());
    m_server.page("/", trackerPage);
    m_server.page("/own.gif", "");
    m_server.page("/pixel.gif", "");
    auto tab = openProxiedTab();
    ASSERT_TRUE(loadAndWait(tab, "http://www.news.test/"));
    // A complete document has both its images answered: a tracker request
    // that left has reached the server, as the page's own image did.
    ASSERT_TRUE(runUntil([&] {
        return evaluate(tab, "document.readyState") == std::optional<std::string>("complete") && requestsTo("www.news.test", "/own.gif") == 1;
    }, 10));
    // The control for the second half: the tracker is blocked on this very page before the setting
    // changes, so the later request can be put down to the setting.
    ASSERT_EQ(requestsTo("pixel.adnxs.com", "/pixel.gif"), 0u);

    m_settings.shieldOffHosts.set({ "news.test" });
    // The tab was set up under the old setting; its rules are applied anew before the next load so
    // that the result does not depend on when the change is noticed.
    tab->controller->applyContentRules();
    ASSERT_TRUE(loadAndWait(tab, "http://www.news.test/?again"));
    // Exactly one, because the first load sent none.
    ASSERT_TRUE(runUntil([&] { return requestsTo("pixel.adnxs.com", "/pixel.gif") == 1; }, 10));
}

// The ad blocking setting is the master switch. With it off, the cookie setting activates nothing
// (0 lists); with it on, the built-in list is active alone (1) or together with the cookie list
// (2). No tab is needed, as activeLists() follows the settings at the time of the call.
TEST_F(ContentShieldTest, turningTheShieldOffLeavesNoListActive)
{
    ASSERT_TRUE(startBlocker());
    struct Case {
        bool adblock;
        bool cookies;
        size_t lists;
    };
    for (auto [adblock, cookies, lists] : { Case { false, true, 0 }, Case { true, false, 1 }, Case { true, true, 2 } }) {
        m_settings.adblockEnabled.set(adblock);
        m_settings.blockThirdPartyCookies.set(cookies);
        // The two flags are printed side by side on a failure: "01" stands for ad blocking off and
        // cookie blocking on.
        EXPECT_EQ(m_blocker->activeLists().size(), lists) << adblock << cookies;
    }
}

TEST_F(ContentShieldTest, startRemovesTheListsOfEarlierVersionsAndTheirKey)
{
    // One name gets a stored list below, the other has none. The start must finish and drop the
    // key even when a name on the list has nothing to remove.
    m_defaults.setStringArray(ContentBlocker::legacyListsKey, { "old.list.1", "never.compiled" });
    bool compiled = false;
    m_blocker->compile("old.list.1", ContentBlocker::cookieRulesJSON, [&](ContentBlocker::CompileResult) { compiled = true; });
    // The compile has to end before the start, or the old list might not be in the store yet when
    // the start looks for it.
    ASSERT_TRUE(runUntil([&] { return compiled; }, 30));
    ASSERT_TRUE(startBlocker());
    EXPECT_FALSE(m_defaults.has(ContentBlocker::legacyListsKey));
    EXPECT_TRUE(m_blocker->cookieRules());
}

TEST_F(ContentShieldTest, aStartTakesTheStoredListsInsteadOfCompilingThemAgain)
{
    // A folder of its own, so that the first start has to compile.
    TemporaryFolder folder;
    // These blockers get an empty callback, since no open tab needs its rules applied again here.
    auto blockerIn = [&](const std::string& path) {
        return std::make_unique<ContentBlocker>(ContentBlocker::Dependencies { path, m_defaults, m_settings, {} });
    };
    // Does for a given blocker what startBlocker does for m_blocker.
    auto started = [](ContentBlocker& blocker) {
        bool finished = false;
        blocker.start([&] { finished = true; });
        return runUntil([&] { return finished; }, 60);
    };
    // The stored file's name is this prefix followed by the list's identifier. The existence check
    // after the first start would catch a wrong name before the file times are compared.
    std::string builtInFile = folder.file("ContentRuleList-" + ContentBlocker::builtInIdentifier());
    std::string cookieFile = folder.file(std::string("ContentRuleList-") + ContentBlocker::cookieListIdentifier);
    {
        // The first blocker lives in this inner block and is gone before the second is made, so
        // the second can take its lists from the folder but not from memory.
        auto first = blockerIn(folder.path());
        ASSERT_TRUE(started(*first));
        ASSERT_TRUE(first->builtIn() && first->cookieRules());
    }
    ASSERT_TRUE(g_file_test(builtInFile.c_str(), G_FILE_TEST_EXISTS));
    // Marks the stored files: a compile would write them anew.
    struct utimbuf old { 1000000000, 1000000000 };
    // Sets access and modification time to a moment far in the past. A compile would replace the
    // file and give it the current time, so an unchanged time shows that the stored list was used.
    ASSERT_EQ(utime(builtInFile.c_str(), &old), 0);
    ASSERT_EQ(utime(cookieFile.c_str(), &old), 0);

    auto second = blockerIn(folder.path());
    ASSERT_TRUE(started(*second));
    ASSERT_TRUE(second->builtIn() && second->cookieRules());
    EXPECT_EQ(second->builtIn()->identifier(), ContentBlocker::builtInIdentifier());
    GStatBuf after {};
    ASSERT_EQ(g_stat(builtInFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, 1000000000) << "the built-in list was compiled again";
    ASSERT_EQ(g_stat(cookieFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, 1000000000) << "the cookie list was compiled again";
}

TEST_F(ContentShieldTest, aDamagedStoredListIsCompiledAgainAndStillBlocks)
{
    TemporaryFolder folder;
    std::string builtInFile = folder.file("ContentRuleList-" + ContentBlocker::builtInIdentifier());
    std::string cookieFile = folder.file(std::string("ContentRuleList-") + ContentBlocker::cookieListIdentifier);
    // One file cut short, the other not a rule list at all.
    ASSERT_TRUE(g_file_set_contents(builtInFile.c_str(), "\x01\x00\x00", 3, nullptr));
    ASSERT_TRUE(g_file_set_contents(cookieFile.c_str(), "pas une liste", -1, nullptr));
    // Replaces the fixture's blocker before it was ever started. The installers look m_blocker up
    // on each call, so the tab opened below is set up by this one.
    m_blocker = std::make_unique<ContentBlocker>(ContentBlocker::Dependencies {
        folder.path(), m_defaults, m_settings, [this] { m_store->reapplyContentRules(); } });
    ASSERT_TRUE(startBlocker());
    ASSERT_TRUE(m_blocker->builtIn());
    ASSERT_TRUE(m_blocker->cookieRules());

    // The list compiled anew really blocks.
    m_server.page("/", trackerPage);
    m_server.page("/own.gif", "");
    m_server.page("/pixel.gif", "");
    auto tab = openProxiedTab();
    ASSERT_TRUE(loadAndWait(tab, "http://news.test/"));
    ASSERT_TRUE(runUntil([&] { return requestsTo("news.test", "/own.gif") == 1; }, 10));
    EXPECT_EQ(requestsTo("pixel.doubleclick.net", "/pixel.gif"), 0u);
}

TEST_F(ContentShieldTest, aBrokenRuleTextFailsWithTheEnginesError)
{
    // An empty optional means no answer yet. Once there, the result holds either a compiled list
    // or a string with the error.
    std::optional<ContentBlocker::CompileResult> result;
    // Well-formed JSON but not a valid rule: the trigger has no url-filter and there is no action.
    // The failure therefore comes from the rule check and not from the JSON parser.
    m_blocker->compile("quilm.test.broken", "[{\"trigger\":{}}]", [&](ContentBlocker::CompileResult answer) { result = std::move(answer); });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }, 30));
    ASSERT_TRUE(std::holds_alternative<std::string>(*result));
    EXPECT_FALSE(std::get<std::string>(*result).empty());
}

TEST_F(ContentShieldTest, listsAskedForAtOnceCompileInHelpersAndABrokenOneFailsAlone)
{
    ASSERT_TRUE(RuleListCompiler::shared().available()) << "the rule list helper is not built";
    // More lists than helpers run at once (two here): the rest wait their
    // turn.
    struct Case {
        std::string identifier;
        std::string text;
        bool compiles;
    };
    std::vector<Case> cases;
    // Declared before the blocker, which keeps a pointer to it, so that it is destroyed after the
    // blocker. With five lists and two helpers, at least three have to queue.
    RuleListCompiler compiler(RuleListCompiler::helperPath(), 2);
    TemporaryFolder folder;
    ContentBlocker blocker(ContentBlocker::Dependencies { folder.path(), m_defaults, m_settings, {}, &compiler });
    for (int index = 0; index < 3; ++index) {
        cases.push_back({ "quilm.test.parallel." + std::to_string(index),
            R"([{"trigger":{"url-filter":"^[^:]+://+([^/]*\\.)?blocked)" + std::to_string(index) + R"(\\.test[/:]"},"action":{"type":"block"}}])", true });
    }
    // Two kinds of failure: JSON that is not a valid rule, and text that is not JSON. Neither may
    // take the three good lists down with it.
    cases.push_back({ "quilm.test.parallel.broken", R"([{"trigger":{}}])", false });
    cases.push_back({ "quilm.test.parallel.notjson", "[{", false });
    // Sized before the first compile, so each callback writes to a fixed slot chosen by its index.
    // The lists may finish in any order without mixing up their results.
    std::vector<std::optional<ContentBlocker::CompileResult>> results(cases.size());
    for (size_t index = 0; index < cases.size(); ++index)
        blocker.compile(cases[index].identifier, cases[index].text, [&results, index](ContentBlocker::CompileResult answer) { results[index] = std::move(answer); });
    ASSERT_TRUE(runUntil([&] { return std::all_of(results.begin(), results.end(), [](const auto& result) { return result.has_value(); }); }, 60));
    for (size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(cases[index].identifier);
        if (cases[index].compiles) {
            // The streamed error text is evaluated only when the assertion fails. Reading the
            // string from a result that holds a list would throw.
            ASSERT_TRUE(std::holds_alternative<std::shared_ptr<CompiledRuleList>>(*results[index])) << std::get<std::string>(*results[index]);
            EXPECT_EQ(std::get<std::shared_ptr<CompiledRuleList>>(*results[index])->identifier(), cases[index].identifier);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(*results[index]));
            EXPECT_FALSE(std::get<std::string>(*results[index]).empty());
        }
    }
    // Each compiled list is in the store for the next start.
    std::optional<ContentBlocker::CompileResult> stored;
    // Asks the store for the last of the good lists by its identifier, without handing over its
    // text again.
    blocker.load(cases[2].identifier, [&](ContentBlocker::CompileResult answer) { stored = std::move(answer); });
    ASSERT_TRUE(runUntil([&] { return stored.has_value(); }, 30));
    EXPECT_TRUE(std::holds_alternative<std::shared_ptr<CompiledRuleList>>(*stored));
}

TEST_F(ContentShieldTest, aListCompilesWhateverBecomesOfTheHelper)
{
    // No helper, one that cannot start, one that dies without a word: the
    // list compiles in this process in the first two cases, and the third
    // is an error, never a crash or a list that never lands.
    TemporaryFolder scratch;
    // A path in a fresh folder where no file is ever created, so starting it as a program must
    // fail.
    std::string absent = scratch.file("absent");
    struct Case {
        const char* name;
        std::optional<std::string> helper;
        bool compiles;
    } cases[] = {
        { "no helper", std::nullopt, true },
        { "a helper that cannot start", absent, true },
        { "a helper that dies", std::string("/bin/false"), false },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Compiler, folder and blocker are new in each round, so a list stored in one case cannot
        // help the next.
        RuleListCompiler compiler(entry.helper, 2);
        TemporaryFolder folder;
        ContentBlocker blocker(ContentBlocker::Dependencies { folder.path(), m_defaults, m_settings, {}, &compiler });
        std::optional<ContentBlocker::CompileResult> result;
        // The text is the blocker's own cookie rule, known to compile, so a failure can be put
        // down to the helper and not to the rules.
        blocker.compile("quilm.test.fallback", ContentBlocker::cookieRulesJSON, [&](ContentBlocker::CompileResult answer) { result = std::move(answer); });
        ASSERT_TRUE(runUntil([&] { return result.has_value(); }, 30));
        EXPECT_EQ(std::holds_alternative<std::shared_ptr<CompiledRuleList>>(*result), entry.compiles);
    }
}

TEST_F(ContentShieldTest, thirdPartyCookiesAreBlockedWhenAsked)
{
    m_settings.blockThirdPartyCookies.set(true);
    ASSERT_TRUE(startBlocker());
    // Path=/ makes the cookie valid for the whole host; without it, a cookie set at /some/page
    // would be limited to that folder.
    m_server.handle("/set", [](const TestServer::Request&) {
        return TestServer::Response { .body = "<!doctype html>set", .headers = { { "Set-Cookie", "visitor=1; Path=/" } } };
    });
    m_server.page("/check.gif", "");
    m_server.page("/", R"(<!doctype html><img src="http://cookies.example/check.gif">)");
    auto tab = openProxiedTab();
    ASSERT_TRUE(loadAndWait(tab, "http://cookies.example/set"));
    ASSERT_TRUE(loadAndWait(tab, "http://cookies.example/check.gif"));
    // The control: in a first-party load the cookie is stored and sent. Without this, its absence
    // below could just mean that it was never set.
    ASSERT_EQ(m_server.requestsFor("/check.gif").back().header("cookie"), "visitor=1");

    ASSERT_TRUE(loadAndWait(tab, "http://news.test/"));
    // The first request was the direct visit, the second is the image on news.test, so back() is
    // now the third-party one. The image itself is still fetched; it is the cookie that must be
    // missing.
    ASSERT_TRUE(runUntil([&] { return m_server.requestsFor("/check.gif").size() == 2; }, 10));
    EXPECT_EQ(m_server.requestsFor("/check.gif").back().header("cookie"), "");
}

TEST_F(ContentShieldTest, aCookieBannerIsRefusedAndCounted)
{
    m_settings.cookieToast.set(true);
    ASSERT_TRUE(startBlocker());
    m_server.page("/", R"HTML(<!doctype html><title>site</title>
<div id="cookie-banner" style="position:fixed;bottom:0;left:0;right:0;padding:20px;background:#eee">
  <p>Nous utilisons des cookies.</p>
  <button onclick="window.choice='accept'">Tout accepter</button>
  <button onclick="window.choice='refuse'; this.parentNode.remove()">Tout refuser</button>
</div>)HTML");
    auto tab = openProxiedTab();
    std::vector<Toast> toasts;
    // Set before the load, so that no toast is missed.
    tab->toastSink = [&](const Toast& toast) { toasts.push_back(toast); };

    ASSERT_TRUE(loadAndWait(tab, "http://site.test/"));
    // Until a button is clicked the value reads "undefined". A click on the accept button would
    // set "accept" and let this wait run out.
    ASSERT_TRUE(runUntil([&] { return evaluate(tab, "String(window.choice)") == std::optional<std::string>("refuse"); }, 10));
    ASSERT_TRUE(runUntil([&] { return !toasts.empty(); }, 10));
    EXPECT_EQ(toasts.front().title, "1 cookie refusé");
    EXPECT_EQ(toasts.front().subtitle, std::optional<std::string>("site.test"));
}

// Both buttons carry words of refusal, but nothing around them speaks of cookies or consent. The
// frame is on another site than the page, so it reports clicks by postMessage, and the page counts
// them.
TEST_F(ContentShieldTest, aRefusalButtonOutsideAConsentContextIsNeverClickedInAFrame)
{
    ASSERT_TRUE(startBlocker());
    m_server.page("/", R"(<!doctype html><iframe src="http://pay.test/widget" width="400" height="200"></iframe>)");
    m_server.page("/widget", R"HTML(<!doctype html><div class="payment"><button onclick="window.parent.postMessage('clicked','*')">Refuser</button>
<button onclick="window.parent.postMessage('clicked','*')">Decline</button></div>)HTML");
    auto tab = openProxiedTab();
    ASSERT_TRUE(loadAndWait(tab, "http://shop.test/"));
    // The trailing 0 makes the script end in a plain number.
    evaluate(tab, "window.clicks = 0; addEventListener('message', function () { window.clicks++; }); 0");
    // The refuser tries every 700 ms and turns to its generic search at once.
    ASSERT_TRUE(runPast(2.5));
    // The 2.5 seconds that have passed leave room for three tries at 700 ms (2.1 s), so a zero
    // here is more than a refuser that had not begun.
    EXPECT_EQ(evaluate(tab, "String(window.clicks)"), std::optional<std::string>("0"));
}

// The blocker is not started here: the signal has to reach pages even before any rule list is
// there.
TEST_F(ContentShieldTest, thePagesSeeGlobalPrivacyControl)
{
    m_server.page("/", "<!doctype html>gpc");
    auto tab = openProxiedTab();
    ASSERT_TRUE(loadAndWait(tab, "http://site.test/"));
    EXPECT_EQ(evaluate(tab, "String(navigator.globalPrivacyControl)"), std::optional<std::string>("true"));
}

TEST_F(ContentShieldTest, theTrackerCounterCarriesTheBlockedHosts)
{
    for (const char* file : { "shield-trackers.js", "shield-trackers-page.js" }) {
        // The script is a template. A marker left in the result would mean that one of its values
        // was not filled in; the relay name has to appear as a quoted JavaScript string.
        std::string script = ContentBlocker::trackerCounterScript(file, "quilmRelayName");
        for (const char* marker : { "__LIST__", "__PATHS__", "__RELAY__", "__CAP__" })
            EXPECT_EQ(script.find(marker), std::string::npos) << file << " " << marker;
        EXPECT_NE(script.find("'quilmRelayName'"), std::string::npos) << file;
    }
    std::string script = ContentBlocker::trackerCounterScript();
    // Each web view gets a relay name of its own.
    EXPECT_NE(ContentBlocker::pageBridgeName(), ContentBlocker::pageBridgeName());
    // The listed domains are written into the script as JSON strings, so the double quotes are
    // part of what is looked for.
    EXPECT_NE(script.find("\"adnxs.com\""), std::string::npos);
}
// The 300 by 250 slot is covered and counted once. The 10 by 10 one is taken out of the layout and
// leaves the counter at 1.
TEST_F(ContentShieldTest, anAdSlotIsBlackedOutAndCountedWhileATinyOneIsOnlyHidden)
{
    ASSERT_TRUE(startBlocker());
    m_server.page("/", R"HTML(<!doctype html><title>article</title>
<div class="advert-slot" style="width:300px;height:250px">annonce</div>
<div class="advertorial-pixel" style="width:10px;height:10px"></div>
<p>Texte</p>)HTML");
    auto tab = openProxiedTab();
    ASSERT_TRUE(loadAndWait(tab, "http://article.test/"));
    ASSERT_TRUE(runUntil([&] { return tab->adsBlocked.get() == 1; }, 10));
    EXPECT_EQ(evaluate(tab, "String(document.querySelectorAll('[data-quilm-black]').length)"), std::optional<std::string>("1"));
    // The covered slot keeps its width, so the page around it does not shift.
    EXPECT_EQ(evaluate(tab, "document.querySelector('[data-quilm-black]').style.width"), std::optional<std::string>("300px"));
    // Read from the computed style, which shows the hiding whether it comes from a style sheet or
    // from the element itself.
    EXPECT_EQ(evaluate(tab, "getComputedStyle(document.querySelector('.advertorial-pixel')).display"), std::optional<std::string>("none"));
    EXPECT_EQ(tab->trackersBlocked.get(), 0);
}


// A banner of a consent platform that offers no refusal button of its own:
// only the platform's page object can refuse.
constexpr const char* consentPlatformPage = R"HTML(<!doctype html><title>cmp</title>
<div id="onetrust-banner-sdk" style="position:fixed;bottom:0;left:0;right:0;height:90px;background:#eee">
  Nous utilisons des cookies. <button id="accept" onclick="window.accepted = true">Tout accepter</button>
</div>
<script>
window.rejected = 0;
window.OneTrust = {
  IsAlertBoxClosed: function () { return window.rejected > 0; },
  RejectAll: function () { window.rejected++; document.getElementById('onetrust-banner-sdk').remove(); }
};
</script>)HTML";

TEST_F(ContentShieldTest, aConsentPlatformBannerIsRefusedThroughThePlatformAndCountedOnce)
{
    m_settings.cookieToast.set(true);
    // A save still due from an earlier test is cancelled before the data is reset, so the count
    // starts from zero with nothing left over.
    PrivacyStats::shared().saver.cancel();
    PrivacyStats::shared().data.set(PrivacyStatsData {});
    ASSERT_TRUE(startBlocker());
    m_server.page("/", consentPlatformPage);
    auto tab = openProxiedTab();
    std::vector<Toast> toasts;
    tab->toastSink = [&](const Toast& toast) { toasts.push_back(toast); };

    ASSERT_TRUE(loadAndWait(tab, "http://cmp.test/"));
    // Well before the leftovers would hide it (6 s).
    ASSERT_TRUE(runUntil([&] { return evaluate(tab, "String(window.rejected)") == std::optional<std::string>("1"); }, 4));
    ASSERT_TRUE(runUntil([&] { return !toasts.empty(); }, 5));
    // No second refusal or toast comes later.
    ASSERT_TRUE(runPast(1.5));
    EXPECT_EQ(evaluate(tab, "String(window.rejected)"), std::optional<std::string>("1"));
    // "undefined" shows that the accept button, the only button in the banner, was not clicked.
    EXPECT_EQ(evaluate(tab, "String(window.accepted)"), std::optional<std::string>("undefined"));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front().title, "1 cookie refusé");
    EXPECT_EQ(PrivacyStats::shared().data.get().cookies, 1);
    // Drops a save this test may have caused, so that its made-up count is not written later.
    PrivacyStats::shared().saver.cancel();
}

TEST_F(ContentShieldTest, theConsentHelperAnswersNoOneButTheRefuser)
{
    ASSERT_TRUE(startBlocker());
    m_server.page("/", consentPlatformPage);
    auto tab = openProxiedTab();
    ASSERT_TRUE(loadAndWait(tab, "http://cmp.test/"));
    // The refusal must have happened first: it proves that the helper was present and at work on
    // this page, so finding nothing below means hidden and not absent.
    ASSERT_TRUE(runUntil([&] { return evaluate(tab, "String(window.rejected)") == std::optional<std::string>("1"); }, 4));
    // The page sees no helper object and no event name it could use.
    EXPECT_EQ(evaluate(tab, "typeof window.__quilmCookies"), std::optional<std::string>("undefined"));
    // Lists the window's own enumerable names that contain "quilm", in any case, apart from the
    // two that are allowed. A new visible name would appear in the result and fail the test.
    EXPECT_EQ(evaluate(tab, "Object.keys(window).filter(function (k) { return /quilm/i.test(k) && k !== '__quilmConsentPage' && k !== '__quilmTrkPage'; }).join(',')"), std::optional<std::string>(""));
}

TEST_F(ContentShieldTest, aRefusalCountsOnlyOnceTheBannersButtonsWork)
{
    m_settings.cookieToast.set(true);
    PrivacyStats::shared().saver.cancel();
    PrivacyStats::shared().data.set(PrivacyStatsData {});
    ASSERT_TRUE(startBlocker());
    // The banner is there at once; its buttons do something only 500 ms
    // later, as with consent libraries that attach their handlers late.
    m_server.page("/", R"HTML(<!doctype html><title>late</title>
<div id="cookie-banner" style="position:fixed;bottom:0;left:0;right:0;padding:20px;background:#eee">
  <p>Nous utilisons des cookies.</p>
  <button id="refuse">Tout refuser</button> <button id="accept">Tout accepter</button>
</div>
<script>
window.clicks = 0;
document.getElementById('refuse').addEventListener('click', function () { window.clicks++; });
setTimeout(function () {
  document.getElementById('refuse').addEventListener('click', function () { window.choice = 'refuse'; document.getElementById('cookie-banner').remove(); });
}, 500);
</script>)HTML");
    auto tab = openProxiedTab();
    std::vector<Toast> toasts;
    tab->toastSink = [&](const Toast& toast) { toasts.push_back(toast); };

    ASSERT_TRUE(loadAndWait(tab, "http://late.test/"));
    // Only the listener added after 500 ms sets this value, so reaching it takes a click that
    // comes later than that. Earlier clicks raise window.clicks and leave the banner standing.
    ASSERT_TRUE(runUntil([&] { return evaluate(tab, "String(window.choice)") == std::optional<std::string>("refuse"); }, 5));
    ASSERT_TRUE(runUntil([&] { return !toasts.empty(); }, 5));
    // No second toast comes later; the page's own timer went on clicking.
    ASSERT_TRUE(runPast(1.5));
    // value_or covers an evaluation that yields nothing, since stoi would throw on an empty text.
    // Two clicks or more mean that the button was tried again.
    ASSERT_TRUE(runUntil([&] { return std::stoi(evaluate(tab, "String(window.clicks)").value_or("0")) >= 2; }, 5)) << "the page's timer stopped clicking";
    EXPECT_GE(std::stoi(evaluate(tab, "String(window.clicks)").value_or("0")), 2);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts.front().title, "1 cookie refusé");
    EXPECT_EQ(PrivacyStats::shared().data.get().cookies, 1);
    PrivacyStats::shared().saver.cancel();
}

TEST_F(ContentShieldTest, trackerHitsAPageMakesUpChangeNothing)
{
    ASSERT_TRUE(startBlocker());
    // The order matters: cancel the pending save, write the current data, then take both
    // snapshots. Otherwise a save left from an earlier test could change the file during the wait
    // and look like an effect of the page.
    PrivacyStats::shared().saver.cancel();
    PrivacyStats::shared().flush();
    auto before = PrivacyStats::shared().data.get();
    auto file = readFile(PrivacyStats::shared().filePath());
    // The old relay's name, and "error" events the page dispatches itself
    // on elements that name listed hosts: 10,000 of each.
    m_server.page("/", R"HTML(<!doctype html><title>forger</title>
<script>
var span = document.createElement('span');
document.documentElement.appendChild(span);
for (var i = 0; i < 10000; i++) {
  document.dispatchEvent(new CustomEvent('__quilmTrackerHit', { detail: 'https://pixel.adnxs.com/fake' + i }));
  span.setAttribute('src', 'https://pixel.adnxs.com/error' + i);
  span.dispatchEvent(new Event('error'));
}
window.forged = true;
</script>)HTML");
    auto tab = openProxiedTab();
    ASSERT_TRUE(loadAndWait(tab, "http://forger.test/"));
    // The flag is set after the loop, so it shows that all the forged events were really sent. A
    // src attribute on a span loads nothing, so no genuine failure is mixed in.
    ASSERT_EQ(evaluate(tab, "String(window.forged)"), std::optional<std::string>("true"));
    // The counter reports 300 ms after a hit, 400 ms after the document is
    // parsed and 900 ms after it loaded.
    ASSERT_TRUE(runPast(2.0));
    // The two seconds waited are more than twice the latest of the reporting delays, so a forged
    // hit that was accepted would have shown by now.
    EXPECT_EQ(tab->trackersBlocked.get(), 0);
    EXPECT_TRUE(tab->blockedHosts.get().empty());
    EXPECT_EQ(PrivacyStats::shared().data.get(), before);
    // Not even a save may be scheduled, which would show that the data had been touched.
    EXPECT_FALSE(PrivacyStats::shared().saver.hasPending());
    EXPECT_EQ(readFile(PrivacyStats::shared().filePath()), file);
}

TEST_F(ContentShieldTest, onePageCountsAtMostItsCapOfRealTrackerHits)
{
    ASSERT_TRUE(startBlocker());
    PrivacyStats::shared().saver.cancel();
    PrivacyStats::shared().data.set(PrivacyStatsData {});
    // A thousand requests to a listed host, each blocked by the rules: the
    // page-world helper relays every failure, the counter stops at its cap.
    m_server.page("/", R"HTML(<!doctype html><title>many</title>
<script>
window.failed = 0;
for (var i = 0; i < 1000; i++)
  fetch('http://pixel.adnxs.com/p' + i).catch(function () { window.failed++; });
</script>)HTML");
    auto tab = openProxiedTab();
    ASSERT_TRUE(loadAndWait(tab, "http://many.test/"));
    ASSERT_TRUE(runUntil([&] { return evaluate(tab, "String(window.failed)") == std::optional<std::string>("1000"); }, 20));
    // Tests for equality, so a counter that went past the cap between two polls would let the wait
    // run out and fail.
    ASSERT_TRUE(runUntil([&] { return tab->trackersBlocked.get() == ContentBlocker::maximumTrackerHitsPerPage; }, 10));
    // It counts no more later.
    ASSERT_TRUE(runPast(1.5));
    EXPECT_EQ(tab->trackersBlocked.get(), ContentBlocker::maximumTrackerHitsPerPage);
    // The program-wide count was reset above, so it must equal this one page's hits.
    EXPECT_EQ(PrivacyStats::shared().data.get().trackers, ContentBlocker::maximumTrackerHitsPerPage);
    // A cross-origin fetch also fails when the answer lacks CORS headers, so the thousand failures
    // alone do not prove blocking. The server's record of the first address is checked as well.
    EXPECT_EQ(requestsTo("pixel.adnxs.com", "/p0"), 0u);
    PrivacyStats::shared().saver.cancel();
}

}
}
