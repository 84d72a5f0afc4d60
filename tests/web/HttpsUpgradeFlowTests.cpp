/*
 * Loads pages through tabs to check when a plain http address is tried over https, when a failed
 * attempt goes back to http, and what the tab remembers afterwards. Local servers with or without
 * TLS play the remote site, and a silent listener keeps an attempt hanging. The outcome is read
 * from the tab's address, the controller's upgradedFrom and httpsExceptions, the requests a server
 * received and the failures the fixture collects. A host that failed is remembered per tab, so a
 * second tab starts afresh.
 */
#include "WebTestSupport.h"
#include "TestWaits.h"

#include "browser/BrowserTab.h"
#include "library/HistoryStore.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Addresses on ::1 and the machine's own name are not exempt from the
// upgrade (unlike 127.0.0.1 and localhost), so a loopback server can stand
// for a remote site.
class HttpsUpgradeFlowTest : public WebTest {
protected:
    // Counts the provisional failures the view reports from now on.
    void countFailures(const std::shared_ptr<BrowserTab>& tab)
    {
        // The plus turns the lambda into a plain function pointer that G_CALLBACK can cast, which
        // works only without captures. The fixture therefore travels as the user data, and that
        // same pointer is what disconnects the handler later.
        g_signal_connect(viewOf(tab), "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* address, GError* error, gpointer self) {
            auto* test = static_cast<HttpsUpgradeFlowTest*>(self);
            test->failures.push_back(std::string(address) + " " + g_quark_to_string(error->domain) + " " + std::to_string(error->code));
            // FALSE lets the signal go on to other handlers, so recording a failure does not
            // swallow it. A handler connected earlier that returns TRUE ends the emission before
            // this one runs, which is why a failure answered by the fallback is not listed.
            return FALSE;
        }), this);
    }

    // Each entry is the address, the error domain and the code, separated by spaces. Tests clear
    // the list between steps so that an empty list speaks only for the last one.
    std::vector<std::string> failures;
};

TEST_F(HttpsUpgradeFlowTest, aPlainAddressLoadsOverHttpsWhenTheSiteAnswersThere)
{
    TestServer secure(TestServer::Address::machineName, TestServer::Security::tls);
    if (!secure.isListening())
        GTEST_SKIP() << "this machine's name does not resolve to a loopback address";
    secure.page("/page", "<title>Sûr</title>");
    auto tab = openTab(Kind::ghost);
    // Certificate errors are ignored so that the local server's certificate cannot fail the load
    // and set off the fallback. The policy sits on the network session, not on the view, and must
    // be in place before the load starts.
    webkit_network_session_set_tls_errors_policy(webkit_web_view_get_network_session(viewOf(tab)), WEBKIT_TLS_ERRORS_POLICY_IGNORE);
    countFailures(tab);
    // The address asked for says http although the server speaks TLS on that port, so the page can
    // only arrive if the scheme was changed on the way.
    ASSERT_TRUE(loadAndWait(tab, secure.url("http", "/page?q=1")));
    EXPECT_EQ(addressOf(tab), secure.url("https", "/page?q=1")) << "same host, port, path and query";
    EXPECT_FALSE(controllerOf(tab)->upgradedFrom()) << "settled at commit";
    EXPECT_TRUE(controllerOf(tab)->httpsExceptions().empty());
    closeAllTabs();
}

TEST_F(HttpsUpgradeFlowTest, aFailedSecureAttemptFallsBackToHttpAndIsNotRetriedInThatTab)
{
    TestServer plain(TestServer::Address::ipv6);
    plain.page("/page", "<title>En clair</title><a id=again href=/other>encore</a>");
    plain.page("/other", "<title>Autre</title>");
    auto tab = openTab();
    countFailures(tab);
    ASSERT_TRUE(loadAndWait(tab, plain.url("/page")));
    // The fallback answered the failure itself: the page never showed an
    // error.
    EXPECT_TRUE(failures.empty());
    ASSERT_TRUE(waitForPage(tab, [&](const std::string& address) { return address == plain.url("/page"); }));
    EXPECT_TRUE(runUntil([&] { return tab->title.get() == "En clair"; }, pageTimeout));
    // The exception is the bare host, without brackets, port or path, so it also covers /other on
    // the same server.
    EXPECT_EQ(controllerOf(tab)->httpsExceptions(), std::set<std::string> { "::1" });
    failures.clear();
    // The relative link resolves to an http address on the same host, one that would be upgraded
    // again if the host were not among the exceptions.
    evaluate(tab, "document.getElementById('again').click(); 'cliqué'");
    ASSERT_TRUE(waitForPage(tab, [&](const std::string& address) { return address == plain.url("/other"); }));
    EXPECT_TRUE(failures.empty()) << "no second secure attempt on that host";

    // Another tab tries again.
    auto other = openTab();
    ASSERT_TRUE(loadAndWait(other, plain.url("/page")));
    ASSERT_TRUE(waitForPage(other, [&](const std::string& address) { return address == plain.url("/page"); }));
    EXPECT_EQ(controllerOf(other)->httpsExceptions(), std::set<std::string> { "::1" });
}

TEST_F(HttpsUpgradeFlowTest, aCancelledSecureAttemptDoesNotFallBackToHttp)
{
    SilentListener silent;
    auto tab = openTab();
    countFailures(tab);
    int started = 0;
    g_signal_connect(viewOf(tab), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
        if (event == WEBKIT_LOAD_STARTED)
            ++*static_cast<int*>(count);
    }), &started);
    tab->load(*Url::parse("http://[::1]:" + std::to_string(silent.port()) + "/page"));
    // Stopping makes sense only once the secure attempt is under way, hence the wait for a TLS
    // connection. A start count of exactly one shows that no second load has begun by then.
    ASSERT_TRUE(runUntil([&] { return started == 1 && silent.tlsConnections() >= 1; }, pageTimeout));
    ASSERT_TRUE(controllerOf(tab)->upgradedFrom());
    tab->controller->stop();
    // The stop comes back as a load-failed signal that nothing answered before the fixture's
    // handler. Waiting for it makes sure the checks below look at the state after the
    // cancellation.
    ASSERT_TRUE(runUntil([&] { return !failures.empty(); }, pageTimeout));
    // Nothing goes out in the clear after the stop either.
    ASSERT_TRUE(runPast(1.0));
    EXPECT_EQ(silent.plainConnections(), 0) << "the page never went out in the clear";
    EXPECT_TRUE(controllerOf(tab)->httpsExceptions().empty());
    EXPECT_FALSE(controllerOf(tab)->upgradedFrom()) << "the stopped attempt is settled";
    // The handler holds the address of a local variable, so it has to go before the test returns
    // and the variable with it.
    g_signal_handlers_disconnect_by_data(viewOf(tab), &started);
}

TEST_F(HttpsUpgradeFlowTest, aTypedAddressTheProgramCompletedWithHttpsFallsBackToHttp)
{
    TestServer plain(TestServer::Address::machineName);
    if (!plain.isListening())
        GTEST_SKIP() << "this machine's name does not resolve to a loopback address";
    plain.page("/page", "<title>Sans schéma</title>");
    plain.page("/other", "<title>Autre</title>");
    // What the store hands over for "<name>:<port>/page" typed in the
    // command bar (this machine's name has no dot, which would make the text
    // a search): the https address, marked as the program's guess.
    auto typed = [&](const std::shared_ptr<BrowserTab>& tab, const std::string& path) {
        auto secure = *Url::parse(plain.url("https", path));
        // The mark is set before the load so that it is already there when the secure attempt
        // fails. It holds the same address as the load.
        tab->completedAddress = secure;
        tab->load(secure);
    };
    // The fallback holds whether or not upgrades are on: the user named no
    // scheme.
    for (bool upgrades : { true, false }) {
        SCOPED_TRACE(upgrades ? "upgrades on" : "upgrades off");
        m_settings.httpsUpgrade.set(upgrades);
        // The history is shared by the whole process, so the visit from the first turn would
        // otherwise spoil the count of one in the second.
        HistoryStore::shared().clear();
        auto tab = openTab();
        countFailures(tab);
        typed(tab, "/page");
        ASSERT_TRUE(waitForPage(tab, [&](const std::string& address) { return address == plain.url("/page"); }));
        EXPECT_TRUE(runUntil([&] { return tab->title.get() == "Sans schéma"; }, pageTimeout));
        EXPECT_EQ(tab->url.get()->absoluteString(), plain.url("/page"));
        EXPECT_EQ(controllerOf(tab)->httpsExceptions(), std::set<std::string> { g_get_host_name() });
        ASSERT_TRUE(runUntil([&] { return !HistoryStore::shared().entries.get().empty(); }, pageTimeout));
        // A visit comes only from the page that loaded.
        ASSERT_TRUE(runPast(0.3));
        ASSERT_EQ(HistoryStore::shared().entries.get().size(), 1u) << "the failed secure half is no visit";
        EXPECT_EQ(HistoryStore::shared().entries.get().front().url.absoluteString(), plain.url("/page"));

        // The host is known to speak http in this tab: no new attempt.
        failures.clear();
        // This hands over the https address again. Arriving at the http one with no failure listed
        // shows that the tab went there directly.
        typed(tab, "/other");
        ASSERT_TRUE(waitForPage(tab, [&](const std::string& address) { return address == plain.url("/other"); }));
        EXPECT_TRUE(failures.empty());
        // The next turn opens another tab and connects the fixture again; without this, late
        // signals from the old tab could land in the list the new turn relies on.
        g_signal_handlers_disconnect_by_data(viewOf(tab), this);
        failures.clear();
    }
}

TEST_F(HttpsUpgradeFlowTest, aPlainSiteOpenedInATabThatShowsAPageFallsBackToHttpAndSaysSo)
{
    // A plain site the upgrade tries over TLS first, and the page the tab
    // shows before it, on 127.0.0.1 (which the upgrade leaves alone).
    TestServer plain(TestServer::Address::ipv4Mapped);
    // The typed text spells the IPv4-mapped address with dots, while the checks compare with the
    // form the server's own url gives.
    const std::string mapped = "[::ffff:127.0.0.1]:" + std::to_string(plain.port());
    const std::string site = plain.url("/page");
    plain.page("/page", "<title>En clair</title>");
    TestServer first;
    first.page("/", "<title>Avant</title><a id=go href='" + site + "'>lien</a>");
    // The ways a user can reach the site. The two that type go through the store and ignore the
    // tab they are given, so the tab must be selected before they run.
    struct Road {
        const char* name;
        std::function<void(const std::shared_ptr<BrowserTab>&)> open;
    } roads[] = {
        { "typed without a scheme", [&](const std::shared_ptr<BrowserTab>&) { store().openCommandBarText(mapped + "/page", false); } },
        { "typed with http://", [&](const std::shared_ptr<BrowserTab>&) { store().openCommandBarText("http://" + mapped + "/page", false); } },
        { "clicked", [&](const std::shared_ptr<BrowserTab>& tab) { ASSERT_TRUE(evaluate(tab, "document.getElementById('go').click(); 'cliqué'")); } },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        auto tab = openTab();
        store().select(tab);
        ASSERT_TRUE(loadAndWait(tab, first.url("/")));
        ASSERT_TRUE(runUntil([&] { return tab->title.get() == "Avant"; }, pageTimeout));
        // The server outlives the turns and its log keeps growing, so each turn counts from here.
        // The first typed road starts at 0 and ends at 2 after its second opening, the next goes
        // from 2 to 4, and the click from 4 to 5.
        size_t asked = plain.requestsFor("/page").size();
        road.open(tab);
        ASSERT_TRUE(runUntil([&] { return tab->title.get() == "En clair" && !webkit_web_view_is_loading(viewOf(tab)); }, pageTimeout))
            << addressOf(tab) << " " << tab->title.get();
        EXPECT_EQ(plain.requestsFor("/page").size(), asked + 1);
        EXPECT_EQ(addressOf(tab), site);
        ASSERT_TRUE(tab->url.get());
        EXPECT_EQ(tab->url.get()->absoluteString(), site) << "the address says what was loaded";

        // Typed again in the same tab, which now knows the site speaks
        // http: the page comes over http again, and the address still says
        // so.
        if (!std::string(road.name).starts_with("typed")) {
            closeAllTabs();
            continue;
        }
        road.open(tab);
        // The title is already "En clair" from the first opening and cannot tell the second load
        // apart; the request count can.
        ASSERT_TRUE(runUntil([&] { return plain.requestsFor("/page").size() == asked + 2 && !webkit_web_view_is_loading(viewOf(tab)); }, pageTimeout));
        ASSERT_TRUE(runPast(0.3));
        EXPECT_EQ(tab->url.get()->absoluteString(), site) << "the address says what was loaded";
        closeAllTabs();
    }
}

TEST_F(HttpsUpgradeFlowTest, anHttpsTheUserTypedDoesNotFallBack)
{
    TestServer plain(TestServer::Address::machineName);
    if (!plain.isListening())
        GTEST_SKIP() << "this machine's name does not resolve to a loopback address";
    plain.page("/page", "<title>Sans schéma</title>");
    auto tab = openTab();
    store().select(tab);
    store().openCommandBarText(plain.url("https", "/page"), false);
    // The title of the page that reports the failure is left open here, so the wait accepts
    // whatever title is not empty once loading has ended. The null test comes first because a
    // std::string cannot be built from null.
    ASSERT_TRUE(runUntil([&] {
        const char* title = webkit_web_view_get_title(viewOf(tab));
        return title && std::string(title) != "" && !webkit_web_view_is_loading(viewOf(tab));
    }, pageTimeout));
    EXPECT_EQ(addressOf(tab), plain.url("https", "/page"));
    EXPECT_STRNE(webkit_web_view_get_title(viewOf(tab)), "Sans schéma");
    EXPECT_TRUE(plain.requestsFor("/page").empty()) << "nothing went out in the clear";
    EXPECT_TRUE(controllerOf(tab)->httpsExceptions().empty());
}

TEST_F(HttpsUpgradeFlowTest, withTheUpgradeOffPlainAddressesLoadAsTheyAre)
{
    m_settings.httpsUpgrade.set(false);
    // An address on ::1 is one the upgrade takes when it is on, so here only the setting keeps it
    // as it was written.
    TestServer plain(TestServer::Address::ipv6);
    plain.page("/page", "<title>En clair</title>");
    auto tab = openTab();
    countFailures(tab);
    ASSERT_TRUE(loadAndWait(tab, plain.url("/page")));
    EXPECT_EQ(addressOf(tab), plain.url("/page"));
    EXPECT_TRUE(failures.empty());
}

}
