// chrome.history, chrome.topSites, chrome.sessions and chrome.browsingData as
// extensions see them over the browser's own stores: visits of real page
// loads (never a private tab's), removals heard, the most visited pages,
// closed tabs reopened, and cookies a page set erased from WebKit's store.
#include "RuntimeTestFixture.h"

#include "library/HistoryStore.h"
#include "library/LogbookStore.h"
#include "storage/SettingsStore.h"
#include "web/ProfileWebsiteData.h"

#include <libsoup/soup.h>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Tests address an extension by this id alone, in the background calls as in the case table, so it
// has to stay equal to the one given to the InstalledExtension below.
constexpr const char* journalID = "local-journal";
constexpr const char* eraserID = "local-gomme";

// Drives two extensions from their background pages and compares what they answer with the history
// store, the logbook or WebKit's cookies. Waits run through runUntil or backgroundReady, because
// both the events and the answers arrive asynchronously.
class ExtensionHistoryTest : public ExtensionRuntimeTest {
protected:
    ExtensionHistoryTest()
    {
        server.page("/secret", "<!DOCTYPE html><html><head><title>Secret</title></head><body>Chut</body></html>");
        // The cookie is set by a script, so it can reach WebKit's store after the load is
        // reported. max-age makes it a persistent cookie rather than a session one, and path=/
        // lets it apply to the whole host.
        server.page("/cookie", "<!DOCTYPE html><html><head><title>Biscuit</title></head><body><script>document.cookie = 'gout=chocolat; max-age=3600; path=/';</script></body></html>");
    }

    // The profile's session lives as long as the program: the cookie the
    // page set never reaches the next test.
    ~ExtensionHistoryTest() override
    {
        // Removal is asynchronous and its callback writes to this local, so the destructor has to
        // wait here until the callback has run. The check is an EXPECT because a fatal assertion
        // cannot be used in a destructor.
        bool done = false;
        removeWebsiteData(profileNetworkSession(), WEBKIT_WEBSITE_DATA_COOKIES, std::nullopt, [&](bool) { done = true; });
        EXPECT_TRUE(runUntil([&] { return done; }, pageTimeout)) << "the cookies were never removed";
    }

    InstalledExtension journal { journalID, "Journal", true, fixture("journal-extension") };
    InstalledExtension eraser { eraserID, "Gomme", true, fixture("eraser-extension") };

    bool start(const InstalledExtension& which, const std::string& readiness)
    {
        // Both extensions are listed whichever one is loaded. A test can therefore load the second
        // one later with loadExtension alone, as the wrong-arguments test does.
        extensions->items.set({ record, journal, eraser });
        // The readiness expression is polled only when loading succeeded, so a failed load returns
        // at once instead of waiting for a page that does not exist.
        return loadExtension(which) && backgroundReady(which.id, readiness);
    }
    // The array exists once the background script has set up its log. Loading pages before that
    // point could lose the first visits.
    bool startJournal() { return start(journal, "Array.isArray(globalThis.heard)"); }
    bool startEraser() { return start(eraser, "globalThis.ready === true"); }

    // Runs a call that answers a promise in the extension's background and
    // gives its outcome: the value, or {"error": message}.
    json outcome(const std::string& id, const std::string& call)
    {
        // The old outcome is cleared first, or the wait below would accept the answer of the
        // previous call. `call` must return a promise: if it throws at once, nothing is stored and
        // the wait runs out. An undefined value is stored as null, which is why tests compare such
        // answers with json(). The closing 0 makes the script's own result a plain number instead
        // of a promise.
        evaluateIn(runtime->backgroundView(id), "globalThis.outcome = undefined; " + call
                + ".then((value) => { globalThis.outcome = { value: value === undefined ? null : value }; }, (error) => { globalThis.outcome = { error: error.message }; }); 0");
        EXPECT_TRUE(backgroundReady(id, "globalThis.outcome !== undefined")) << call;
        json result = backgroundValue(id, "globalThis.outcome");
        // Reached when the wait ran out. An error object keeps the caller's comparison failing
        // with a readable message.
        if (!result.is_object())
            return json { { "error", "no outcome" } };
        // A promise resolved with [] gives [], one resolved with undefined gives null, and one
        // rejected with the message "x" gives {"error": "x"}.
        return result.contains("value") ? result["value"] : json { { "error", result.value("error", "") } };
    }

    // The error of an outcome, or what came instead.
    static std::string errorOf(const json& answer)
    {
        // Only an object with a string under "error" counts as a refusal. An answer of [] comes
        // back as "(no error: [])", so a failed comparison shows what the call really returned.
        if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
            return answer["error"].get<std::string>();
        return "(no error: " + answer.dump() + ")";
    }

    // Each call reads the whole log again from the background page, so the result is a snapshot
    // and does not grow with later events.
    json heard() { return backgroundValue(journalID, "globalThis.heard"); }

    std::string address(const std::string& path) { return server.url(path); }

    // The cookies WebKit keeps in the profile's session, as "name=value".
    std::vector<std::string> profileCookies()
    {
        // The callback receives this local by address, so the function must not return before
        // `done` is set.
        struct Result {
            bool done { false };
            std::vector<std::string> cookies;
        } result;
        WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(profileNetworkSession());
        // WebKit takes a plain C function here. The lambda can therefore capture nothing, and its
        // state travels through the user data pointer.
        webkit_cookie_manager_get_all_cookies(manager, nullptr,
            [](GObject* source, GAsyncResult* async, gpointer data) {
                auto* result = static_cast<Result*>(data);
                // The caller owns the returned list and its cookies. No GError is asked for, so a
                // failed read gives a null list and the loop adds nothing.
                GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), async, nullptr);
                for (GList* item = cookies; item; item = item->next) {
                    auto* cookie = static_cast<SoupCookie*>(item->data);
                    // Name and value are copied into a string because the cookies they belong to
                    // are freed just after the loop.
                    result->cookies.push_back(std::string(soup_cookie_get_name(cookie)) + "=" + soup_cookie_get_value(cookie));
                }
                g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
                // Set last, once the vector is complete, since this flag is what ends the wait
                // below.
                result->done = true;
            },
            &result);
        EXPECT_TRUE(runUntil([&] { return result.done; }, pageTimeout)) << "the cookies were never read";
        return result.cookies;
    }

    bool cookieKept()
    {
        // Asks WebKit afresh on each call, and so waits inside itself. When pageSetsCookie polls
        // it, one runUntil runs within another.
        auto cookies = profileCookies();
        return std::find(cookies.begin(), cookies.end(), "gout=chocolat") != cookies.end();
    }

    // A page of the test server sets the cookie "gout=chocolat".
    [[nodiscard]] bool pageSetsCookie()
    {
        auto tab = openTab();
        // The end of the load is not enough, because the script's cookie may not be readable yet.
        // The second wait polls until the store shows it.
        return loadAndWait(tab, address("/cookie")) && runUntil([&] { return cookieKept(); }, pageTimeout);
    }
};

TEST_F(ExtensionHistoryTest, theHistoryListsRealLoadsAndNeverAPrivateTabsVisit)
{
    // The extension has to be listening before the first load, since its log holds only the events
    // it received itself.
    ASSERT_TRUE(startJournal());
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, address("/")));
    ASSERT_TRUE(loadAndWait(tab, address("/two")));
    auto secret = openTab(Kind::isPrivate);
    ASSERT_TRUE(loadAndWait(secret, address("/secret")));
    // The private load has finished before the ordinary one below: had it
    // been heard, it would be heard first.
    ASSERT_TRUE(loadAndWait(tab, address("/")));
    // The wait accepts more than three events so that an unexpected fourth reaches the size check
    // below, which prints the whole list.
    ASSERT_TRUE(backgroundReady(journalID, "globalThis.heard.length >= 3"));
    json visits = heard();
    ASSERT_EQ(visits.size(), 3u) << visits.dump();
    // (A page may name itself only after its load: titles are checked below.)
    const std::pair<std::string, int> expected[] = { { address("/"), 1 }, { address("/two"), 1 }, { address("/"), 2 } };
    // The count belongs to the address, not to the whole history: "/" is heard with 1, "/two" with
    // 1, then "/" again with 2.
    for (size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(visits[index]["visited"], expected[index].first) << visits.dump();
        EXPECT_EQ(visits[index]["count"], expected[index].second) << visits.dump();
    }

    // Every page once, the last visited first.
    json all = outcome(journalID, "chrome.history.search({ text: '' })");
    // Three ordinary loads give two items, because search folds the visits of one address
    // together. The assertion is fatal since the lines below index both items.
    ASSERT_TRUE(all.is_array() && all.size() == 2) << all.dump();
    EXPECT_EQ(all[0]["url"], address("/"));
    EXPECT_EQ(all[0]["title"], "Accueil");
    EXPECT_EQ(all[0]["visitCount"], 2);
    EXPECT_EQ(all[0]["typedCount"], 0);
    EXPECT_TRUE(all[0]["id"].is_string() && !all[0]["id"].get<std::string>().empty());
    EXPECT_EQ(all[1]["url"], address("/two"));
    EXPECT_EQ(all[1]["visitCount"], 1);
    // lastVisitTime is in milliseconds since 1970, hence the factor of 1000, and the tolerance of
    // 120000 is two minutes. The value is used again below to place a span before the visits.
    double before = all[1]["lastVisitTime"].get<double>();
    EXPECT_GE(all[0]["lastVisitTime"].get<double>(), before);
    EXPECT_NEAR(before, secondsSince1970(now()) * 1000.0, 120000.0);
    for (const auto& item : all)
        EXPECT_EQ(item["url"].get<std::string>().find("/secret"), std::string::npos);
    // The store keeps one entry for each visit, so it holds three where the search lists two
    // pages.
    EXPECT_EQ(HistoryStore::shared().entries.get().size(), 3u);

    // Words of the title or the address; a span that ends before the visits;
    // the callback form.
    json found = outcome(journalID, "chrome.history.search({ text: 'deux' })");
    // The address ends in "/two", so only the title "Deux" can match. The lowercase word also
    // shows that case is ignored.
    ASSERT_EQ(found.size(), 1u) << found.dump();
    EXPECT_EQ(found[0]["url"], address("/two"));
    EXPECT_EQ(outcome(journalID, "chrome.history.search({ text: 'secret' })"), json::array());
    // The span ends a minute before the visit to "/two". The margin also leaves out the first
    // visit to "/", which came slightly earlier.
    EXPECT_EQ(outcome(journalID, "chrome.history.search({ text: '', endTime: " + std::to_string(static_cast<int64_t>(before) - 60000) + " })"), json::array());
    EXPECT_EQ(outcome(journalID, "chrome.history.search({ text: '', maxResults: 1 })").size(), 1u);
    // The callback form gives no promise to `outcome`, so the titles are put in a global of their
    // own and waited for separately.
    evaluateIn(runtime->backgroundView(journalID), "chrome.history.search({ text: 'accueil' }, (items) => { globalThis.byCallback = items.map((item) => item.title); }); 0");
    ASSERT_TRUE(backgroundReady(journalID, "globalThis.byCallback !== undefined"));
    EXPECT_EQ(backgroundValue(journalID, "globalThis.byCallback"), json::array({ "Accueil" }));

    // The visits of one page, oldest first, under the page's id.
    json visitsOfHome = outcome(journalID, "chrome.history.getVisits({ url: " + json(address("/")).dump() + " })");
    // Two of the three stored entries belong to "/". They share the page's id from the search but
    // have separate visit ids.
    ASSERT_EQ(visitsOfHome.size(), 2u) << visitsOfHome.dump();
    EXPECT_EQ(visitsOfHome[0]["id"], all[0]["id"]);
    // Equal times are allowed, as two quick loads can fall on the same millisecond.
    EXPECT_LE(visitsOfHome[0]["visitTime"].get<double>(), visitsOfHome[1]["visitTime"].get<double>());
    EXPECT_NE(visitsOfHome[0]["visitId"], visitsOfHome[1]["visitId"]);
    EXPECT_EQ(visitsOfHome[0]["referringVisitId"], "0");
    EXPECT_EQ(visitsOfHome[0]["transition"], "link");
    // An address without visits gives an empty list and no error, so the private page looks the
    // same as one that was never loaded.
    EXPECT_EQ(outcome(journalID, "chrome.history.getVisits({ url: " + json(address("/secret")).dump() + " })"), json::array());
}

TEST_F(ExtensionHistoryTest, removalsAreHeardAndTopSitesRankTheMostVisited)
{
    ASSERT_TRUE(startJournal());
    for (const char* page : { "https://a.example/", "https://b.example/", "https://c.example/", "https://a.example/", "https://c.example/", "https://a.example/" })
        ASSERT_EQ(outcome(journalID, std::string("chrome.history.addUrl({ url: '") + page + "', title: 'Page " + page[8] + "' })"), json());
    ASSERT_TRUE(backgroundReady(journalID, "globalThis.heard.length === 6"));
    EXPECT_EQ(heard()[5], (json { { "visited", "https://a.example/" }, { "title", "Page a" }, { "count", 3 } }));
    // The order follows the counts 3, 2 and 1. The addresses were first added as a, b, c, so c
    // ahead of b shows that the order of first visits does not decide.
    EXPECT_EQ(outcome(journalID, "chrome.topSites.get()"),
        json::array({ json { { "url", "https://a.example/" }, { "title", "Page a" } }, json { { "url", "https://c.example/" }, { "title", "Page c" } },
            json { { "url", "https://b.example/" }, { "title", "Page b" } } }));
    // Only web addresses are kept: a refusal, never a success that keeps
    // nothing.
    EXPECT_EQ(errorOf(outcome(journalID, "chrome.history.addUrl({ url: 'ftp://a.example/' })")), "Only http and https addresses are kept in the history.");

    // Emptying the log lets the counts below start from zero, without the six visits above.
    evaluateIn(runtime->backgroundView(journalID), "globalThis.heard = []; 0");
    // The address had two visits, yet its removal is heard as one event that names it once.
    EXPECT_EQ(outcome(journalID, "chrome.history.deleteUrl({ url: 'https://c.example/' })"), json());
    ASSERT_TRUE(backgroundReady(journalID, "globalThis.heard.length === 1"));
    EXPECT_EQ(heard()[0], (json { { "removed", { { "allHistory", false }, { "urls", json::array({ "https://c.example/" }) } } } }));
    json left = outcome(journalID, "chrome.history.search({ text: 'example' })");
    ASSERT_EQ(left.size(), 2u) << left.dump();
    EXPECT_EQ(outcome(journalID, "chrome.history.getVisits({ url: 'https://c.example/' })"), json::array());

    // A visit dated an hour ago, and a range that takes it alone: the page
    // keeps its other visits, so no address is gone and nothing is heard.
    double hourAgo = (secondsSince1970(now()) - 3600) * 1000.0;
    // std::to_string writes a double in fixed notation, so a time of thirteen digits reaches the
    // script without an exponent. This addition is heard as a visit and counts in the log.
    ASSERT_EQ(outcome(journalID, "chrome.history.addUrl({ url: 'https://b.example/', visitTime: " + std::to_string(hourAgo) + " })"), json());
    EXPECT_EQ(outcome(journalID, "chrome.history.getVisits({ url: 'https://b.example/' })").size(), 2u);
    // The range reaches one second to each side of the dated visit. The other visit to b was made
    // during this test, about an hour later, and falls outside.
    ASSERT_EQ(outcome(journalID, "chrome.history.deleteRange({ startTime: " + std::to_string(hourAgo - 1000) + ", endTime: " + std::to_string(hourAgo + 1000) + " })"), json());
    EXPECT_EQ(outcome(journalID, "chrome.history.getVisits({ url: 'https://b.example/' })").size(), 1u);

    EXPECT_EQ(outcome(journalID, "chrome.history.deleteAll()"), json());
    // The three events are the removal of c, the visit dated an hour ago and the removal of
    // everything.
    ASSERT_TRUE(backgroundReady(journalID, "globalThis.heard.length >= 3"));
    json removals = heard();
    // The visit added an hour ago, then everything.
    EXPECT_EQ(removals.back(), (json { { "removed", { { "allHistory", true }, { "urls", json::array() } } } })) << removals.dump();
    EXPECT_TRUE(HistoryStore::shared().entries.get().empty());
    // The most visited pages come from the history, so clearing it empties them too.
    EXPECT_EQ(outcome(journalID, "chrome.topSites.get()"), json::array());
}

TEST_F(ExtensionHistoryTest, aClosedTabIsListedAndRestoredAsTheBrowsersOwnReopenDoes)
{
    LogbookStore logbook(LogbookStore::Dependencies { m_folder.path(), now, &store() });
    closedTabs = &logbook;
    m_settings.logbookPolicy.set(LogbookPolicy::always);
    ASSERT_TRUE(startJournal());
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, address("/two")));
    auto secret = openTab(Kind::isPrivate);
    ASSERT_TRUE(loadAndWait(secret, address("/secret")));
    // The page loads above were logged as visits. Clearing them leaves only what closing the tabs
    // brings.
    evaluateIn(runtime->backgroundView(journalID), "globalThis.heard = []; 0");
    // The private tab is closed first, so by the time the ordinary one is announced any entry for
    // it would already be in the list checked below.
    store().closeTab(secret);
    store().closeTab(tab);
    ASSERT_TRUE(backgroundReady(journalID, "globalThis.heard.includes('sessions')"));
    EXPECT_EQ(outcome(journalID, "chrome.sessions.getDevices()"), json::array());
    // A constant rather than a call, so it is read directly and not through `outcome`. A request
    // for 26 is refused in the wrong-arguments test.
    EXPECT_EQ(backgroundValue(journalID, "chrome.sessions.MAX_SESSION_RESULTS"), 25);

    // The private tab left no trace.
    json closed = outcome(journalID, "chrome.sessions.getRecentlyClosed()");
    ASSERT_EQ(closed.size(), 1u) << closed.dump();
    EXPECT_EQ(closed[0]["tab"]["url"], address("/two"));
    EXPECT_EQ(closed[0]["tab"]["title"], "Deux");
    ASSERT_TRUE(closed[0]["tab"]["sessionId"].is_string());
    // lastModified is in seconds, unlike the history's millisecond times, so nothing is multiplied
    // here and the tolerance is 120 seconds.
    EXPECT_NEAR(closed[0]["lastModified"].get<double>(), secondsSince1970(now()), 120.0);
    // Zero is taken as a real limit and gives an empty list; it does not fall back to the default.
    EXPECT_EQ(outcome(journalID, "chrome.sessions.getRecentlyClosed({ maxResults: 0 })"), json::array());

    size_t before = store().allTabs().size();
    // dump() writes the session id as a quoted string, which is also a valid JavaScript literal.
    json restored = outcome(journalID, "chrome.sessions.restore(" + closed[0]["tab"]["sessionId"].dump() + ")");
    ASSERT_TRUE(restored.contains("tab")) << restored.dump();
    EXPECT_EQ(restored["tab"]["url"], address("/two"));
    EXPECT_TRUE(restored["tab"]["id"].is_number_integer()) << restored.dump();
    EXPECT_EQ(store().allTabs().size(), before + 1);
    auto reopened = store().activeTab();
    ASSERT_TRUE(reopened && reopened->url.get());
    EXPECT_EQ(reopened->url.get()->absoluteString(), address("/two"));
    EXPECT_FALSE(reopened->isPrivate);
    // Restoring takes the entry out of the logbook. That is why the next restore, which names no
    // session, finds nothing to reopen.
    EXPECT_TRUE(logbook.entries.get().empty());
    EXPECT_EQ(errorOf(outcome(journalID, "chrome.sessions.restore()")), "There are no recently closed sessions.");
    EXPECT_EQ(errorOf(outcome(journalID, "chrome.sessions.restore('inconnu')")), "Invalid session id: \"inconnu\".");

    // While the browser is private, a reopened tab would be private:
    // refused, and the entry stays.
    store().closeTab(reopened);
    // Closing the reopened tab enters it in the logbook again, which gives the refusal below an
    // entry it could wrongly use up.
    ASSERT_EQ(logbook.entries.get().size(), 1u);
    store().privateMode.set(true);
    EXPECT_NE(errorOf(outcome(journalID, "chrome.sessions.restore()")).find("private"), std::string::npos);
    EXPECT_EQ(logbook.entries.get().size(), 1u);
    store().privateMode.set(false);
}

TEST_F(ExtensionHistoryTest, browsingDataRemovesTheCookiesAPageSet)
{
    ASSERT_TRUE(startEraser());
    EXPECT_EQ(backgroundValue(eraserID, "globalThis.seesHistory"), false);
    ASSERT_TRUE(pageSetsCookie());

    // Another site's data, or every site but this one: the cookie stays.
    EXPECT_EQ(outcome(eraserID, "chrome.browsingData.removeCookies({ origins: ['https://ailleurs.example'] })"), json());
    // The promise has already settled when the cookie is read, so its presence means that the
    // removal spared it and not that the removal is still running.
    EXPECT_TRUE(cookieKept());
    EXPECT_EQ(outcome(eraserID, "chrome.browsingData.remove({ excludeOrigins: [" + json(address("/")).dump() + "] }, { cookies: true })"), json());
    EXPECT_TRUE(cookieKept());
    // A cut-off still to come removes nothing.
    EXPECT_EQ(outcome(eraserID, "chrome.browsingData.removeCookies({ since: Date.now() + 3600000 })"), json());
    EXPECT_TRUE(cookieKept());
    // This site's.
    EXPECT_EQ(outcome(eraserID, "chrome.browsingData.removeCookies({ origins: [" + json(address("/")).dump() + "] })"), json());
    EXPECT_FALSE(cookieKept());

    ASSERT_TRUE(pageSetsCookie());
    // `erased` becomes true only when lastError is unset. On a failure it stays false and the wait
    // below runs out.
    evaluateIn(runtime->backgroundView(eraserID), "chrome.browsingData.removeCookies({}, () => { globalThis.erased = !chrome.runtime.lastError; }); 0");
    ASSERT_TRUE(backgroundReady(eraserID, "globalThis.erased === true"));
    EXPECT_FALSE(cookieKept());

    // Passwords stay the person's own, and nothing else of the call goes.
    ASSERT_TRUE(pageSetsCookie());
    EXPECT_EQ(errorOf(outcome(eraserID, "chrome.browsingData.removePasswords({})")), "Passwords are not removed by extensions: they stay the person's own.");
    // One refused type refuses the whole call. The cookies asked for beside the passwords must
    // still be there afterwards.
    EXPECT_NE(errorOf(outcome(eraserID, "chrome.browsingData.remove({}, { cookies: true, passwords: true })")).find("Passwords"), std::string::npos);
    EXPECT_TRUE(cookieKept());

    json settings = outcome(eraserID, "chrome.browsingData.settings()");
    EXPECT_EQ(settings["dataRemovalPermitted"]["passwords"], false);
    EXPECT_EQ(settings["dataRemovalPermitted"]["cookies"], true);
    EXPECT_EQ(settings["dataToRemove"]["history"], true);
    // Zero is the start of 1970, so the default span covers all times.
    EXPECT_EQ(settings["options"]["since"], 0);
}

TEST_F(ExtensionHistoryTest, removeHistoryHonoursSince)
{
    ASSERT_TRUE(startEraser());
    auto& history = HistoryStore::shared();
    Date hourAgo = now() - std::chrono::hours(1);
    // The visits go straight into the store, where their dates can be chosen; a page load would be
    // dated now.
    ASSERT_TRUE(history.addVisit(*Url::parse("https://ancien.example/"), "Ancien", hourAgo));
    ASSERT_TRUE(history.addVisit(*Url::parse("https://recent.example/"), "Récent", now()));
    // 600 seconds back falls between the two visits, so only the recent one lies after the cut-off
    // and the older one must remain.
    double tenMinutesAgo = (secondsSince1970(now()) - 600) * 1000.0;
    EXPECT_EQ(outcome(eraserID, "chrome.browsingData.removeHistory({ since: " + std::to_string(tenMinutesAgo) + " })"), json());
    ASSERT_EQ(history.entries.get().size(), 1u);
    EXPECT_EQ(history.entries.get()[0].title, "Ancien");
    // Without `since` the removal has no lower limit, so the visit an hour old goes as well.
    EXPECT_EQ(outcome(eraserID, "chrome.browsingData.remove({}, { history: true })"), json());
    EXPECT_TRUE(history.entries.get().empty());
}

TEST_F(ExtensionHistoryTest, wrongArgumentsAreAnsweredWithAnErrorNamingTheField)
{
    ASSERT_TRUE(startJournal());
    // Only loading is left to do, because startJournal has already put the eraser in the list of
    // installed extensions.
    ASSERT_TRUE(loadExtension(eraser));
    ASSERT_TRUE(backgroundReady(eraserID, "globalThis.ready === true"));
    // One refused call: the extension whose background runs it, the expression, and a piece of
    // text that the error has to contain.
    struct Case {
        const char* extension;
        const char* call;
        const char* named;
    };
    // Two addUrl rows have a valid address and one bad field. They would leave an entry behind if
    // the address were stored before the other fields were checked, which the search at the end
    // would show.
    const Case cases[] = {
        { journalID, "chrome.history.search({ text: 3 })", "'text'" },
        { journalID, "chrome.history.search({})", "'text'" },
        { journalID, "chrome.history.search({ text: '', maxResults: 'beaucoup' })", "'maxResults'" },
        { journalID, "chrome.history.search({ text: '', startTime: 'hier' })", "'startTime'" },
        { journalID, "chrome.history.getVisits({ url: 5 })", "'url'" },
        { journalID, "chrome.history.addUrl({ url: 'https://a.example/', title: 7 })", "'title'" },
        { journalID, "chrome.history.addUrl({ url: 'https://a.example/', visitTime: {} })", "'visitTime'" },
        { journalID, "chrome.history.deleteRange({ startTime: 'a', endTime: 1 })", "'startTime'" },
        { journalID, "chrome.history.deleteRange({ startTime: 1 })", "'endTime'" },
        { journalID, "chrome.history.deleteUrl('https://a.example/')", "details" },
        { journalID, "chrome.sessions.getRecentlyClosed({ maxResults: 26 })", "'maxResults'" },
        { journalID, "chrome.sessions.restore(5)", "'sessionId'" },
        { eraserID, "chrome.browsingData.remove({ since: 'hier' }, { cookies: true })", "'since'" },
        { eraserID, "chrome.browsingData.remove({}, { cookies: 'oui' })", "'cookies'" },
        { eraserID, "chrome.browsingData.remove({}, 'cookies')", "'dataToRemove'" },
        { eraserID, "chrome.browsingData.removeCookies('hier')", "'options'" },
        { eraserID, "chrome.browsingData.removeCookies({ origins: 'https://a.example' })", "'origins'" },
        { eraserID, "chrome.browsingData.removeCookies({ originTypes: { extension: 1 } })", "'extension'" },
        { eraserID, "chrome.browsingData.removeCookies({ origins: ['pas une origine'] })", "Invalid origin" },
        { eraserID, "chrome.browsingData.removeCookies({ origins: ['https://a.example'], excludeOrigins: ['https://b.example'] })", "both 'origins' and 'excludeOrigins'" },
        { eraserID, "chrome.browsingData.remove({ origins: ['https://a.example'] }, { history: true })", "filtering by origin" },
    };
    for (const auto& check : cases) {
        json answer = outcome(check.extension, check.call);
        EXPECT_NE(errorOf(answer).find(check.named), std::string::npos) << check.call << " → " << answer.dump();
    }
    // Nothing was added by the refused calls.
    EXPECT_EQ(outcome(journalID, "chrome.history.search({ text: '' })"), json::array());
}

}
}
