// The hidden research browser and the web research tools on real WebKit
// views, reaching made-up public hosts through a fixture proxy on
// 127.0.0.1: searching, reading within budget, the load's wait, time-out
// and settle, the idle teardown and what it takes away, and the refusal of
// local addresses.
#include "ResearchTestSupport.h"
#include "TestWaits.h"

#include "agents/AgentEngine.h"

using namespace vantrel;
using namespace vantrel::test;
using nlohmann::json;

namespace {

std::string longText(char letter, size_t count)
{
    return std::string(count, letter);
}

// Title and text go into the page unescaped, so callers pass plain text without markup.
std::string articlePage(const std::string& title, const std::string& text)
{
    return "<!doctype html><title>" + title + "</title><main><p>" + text + "</p></main>";
}

}

// The page offers four results and two survive. The first link is a redirect whose uddg parameter
// holds the real address, the advertisement has no such parameter, and the third has no link at
// all.
TEST_F(ResearchTest, searchAsksTheWholeQueryAndNumbersTheUnwrappedResults)
{
    proxy.host("recherche.test", [](const FixtureProxy::Request& request) {
        if (request.path != "/html/")
            return FixtureProxy::Response { .status = 404 };
        return FixtureProxy::Response { .body = R"(<!doctype html><body>
<div class="result"><a class="result__a" href="https://duckduckgo.com/l/?uddg=https%3A%2F%2Fcpp.exemple.fr%2Fco%3Fa%3D1%26b%3D2&amp;rut=z"> C++ et compagnie </a>
  <div class="result__snippet">Tout sur C++</div></div>
<div class="result"><a class="result__a" href="https://duckduckgo.com/y.js?ad_domain=pub.fr">Annonce</a></div>
<div class="result"><span>sans lien</span></div>
<div class="result"><a class="result__a" href="http://deux.exemple.fr/">Deuxième</a></div>
</body>)" };
    });
    std::string observation = tool("search", { { "query", "C++ & co" } });
    // Numbers run over the kept results only, so the fourth entry becomes 2. It has no snippet,
    // yet its third line stays as bare indentation.
    EXPECT_EQ(observation, "1. C++ et compagnie\n   https://cpp.exemple.fr/co?a=1&b=2\n   Tout sur C++\n2. Deuxième\n   http://deux.exemple.fr/\n   ");
    auto asked = proxy.requestsFor("recherche.test");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].query, "q=C%2B%2B%20%26%20co&kl=fr-fr") << "one q, not a q cut at the &";
    EXPECT_EQ(engine->trace.get().front(), "Cherche « C++ & co » en coulisses");
    EXPECT_EQ(engine->activeAgent.get(), AgentKind::varuz);

    // A results page that does not answer with results reads as none.
    proxy.page("recherche.test", "<p>Panne</p>");
    // This handler replaces the earlier one and answers on every path, so the empty result comes
    // from the page's content and not from a 404.
    EXPECT_EQ(tool("search", { { "query", "" } }), "Aucun résultat.");
    EXPECT_EQ(proxy.requestsFor("recherche.test").back().query, "q=&kl=fr-fr");
}

TEST_F(ResearchTest, readTakesThreePublicPagesAndSharesTheBudget)
{
    // 6500 characters exceed even the undivided budget of 5000, so each page has to be cut and
    // block sizes show the share it got.
    for (const char* host : { "a.test", "b.test", "c.test", "d.test", "www.e.www.test" })
        proxy.page(host, articlePage(host, longText('x', 6500)));
    local.page("/local", articlePage("local", "secret"));

    std::string four = tool("read", { { "urls", { "http://a.test/", "http://b.test/", "http://c.test/", "http://d.test/" } } });
    size_t blocks = 0;
    // The filler is only the letter x, so "### " can match nothing but a block's header.
    for (size_t at = four.find("### "); at != std::string::npos; at = four.find("### ", at + 1))
        ++blocks;
    EXPECT_EQ(blocks, 3u);
    EXPECT_TRUE(proxy.requestsFor("d.test").empty());
    EXPECT_EQ(engine->trace.get(), (std::vector<std::string> { "Lit a.test", "Lit b.test", "Lit c.test" }));
    // Each page's block: its header, 5000 / 3 characters of its text record.
    std::string first = four.substr(0, four.find("### http://b.test/"));
    EXPECT_TRUE(first.starts_with("### http://a.test/\n{\"title\":\"a.test\"")) << first.substr(0, 80);
    // 5000 / 3 is 1666 in whole numbers. The count covers the JSON record, title included, and not
    // the header; the 2 is what follows the text before the next header.
    EXPECT_EQ(first.size(), std::string("### http://a.test/\n").size() + 1666 + 2);

    // A loopback address is dropped: the one public page gets the whole
    // budget, and the local server is never asked.
    std::string one = tool("read", { { "urls", { local.url("/local"), "http://www.e.www.test/" } } });
    EXPECT_TRUE(one.starts_with("### http://www.e.www.test/\n"));
    // 5000 and not 2500: the loopback address is dropped before the budget is divided.
    EXPECT_EQ(one.size(), std::string("### http://www.e.www.test/\n").size() + 5000 + 2);
    EXPECT_EQ(engine->trace.get().back(), "Lit e.test");
    EXPECT_TRUE(local.requestsFor("/local").empty());
}

TEST_F(ResearchTest, localAddressesAreNeverLoadedNorReachedByRedirectsOrScripts)
{
    local.page("/secret", "<p>secret</p>");
    local.page("/script", "<p>secret</p>");
    for (const std::string& address : { local.url("/secret"), std::string("http://192.168.1.1/"), std::string("file:///etc/passwd"), std::string("http://localhost/") }) {
        auto took = timedLoad(address);
        ASSERT_TRUE(took) << address;
        EXPECT_LT(*took, 0.3) << address << ": nothing to wait for";
    }
    // Checked before the public loads below, which do start a load and make a view.
    EXPECT_EQ(hidden->loadID(), 0u) << "no load started";
    EXPECT_FALSE(hidden->webView()) << "no view made for nothing";

    proxy.host("redirige.test", [&](const FixtureProxy::Request&) {
        return FixtureProxy::Response { .status = 302, .headers = { { "Location", local.url("/secret") } } };
    });
    // Unlike the redirect, this page loads normally first and only then tries to leave by script.
    proxy.page("saute.test", "<p>départ</p><script>location.href = '" + local.url("/script") + "';</script>");
    ASSERT_TRUE(timedLoad("http://redirige.test/"));
    ASSERT_TRUE(timedLoad("http://saute.test/"));
    // Leaves the script's navigation time to happen, since the load's own wait may end before it.
    ASSERT_TRUE(runPast(1.0));
    // The streamed front() is evaluated only when the check fails, that is when the list has an
    // element.
    EXPECT_TRUE(local.requests().empty()) << local.requests().front().path;
    // The script's page is still the one shown, so the refused navigation did not replace it. The
    // inner quotes are there because the answer is JSON.
    EXPECT_EQ(hiddenText("document.body.innerText"), "\"départ\"");
}

TEST_F(ResearchTest, aPageThatNeverAnswersEndsTheWaitAfterTheTimeOutAndTheSettle)
{
    proxy.host("lent.test", [](const FixtureProxy::Request&) { return FixtureProxy::Response { .hang = true }; });
    auto took = timedLoad("http://lent.test/", 40);
    ASSERT_TRUE(took);
    // The lower bound lies 0.35 s past a 15 s time-out, so a wait that skipped the settle would
    // fail. The upper bound leaves slack for a busy machine.
    EXPECT_GE(*took, 15.35);
    EXPECT_LT(*took, 25.0);
}

TEST_F(ResearchTest, aNewerLoadIsEndedNeitherByTheOldTimeOutNorByTheOldNavigationsCancellation)
{
    useBrowser(options(3.0));
    proxy.host("lent.test", [](const FixtureProxy::Request&) { return FixtureProxy::Response { .hang = true }; });
    bool firstDone = false, secondDone = false;
    auto start = std::chrono::steady_clock::now();
    hidden->load(*Url::parse("http://lent.test/un"), [&] { firstDone = true; });
    ASSERT_TRUE(runPast(1.2));
    ASSERT_FALSE(firstDone);
    auto secondStart = std::chrono::steady_clock::now();
    hidden->load(*Url::parse("http://lent.test/deux"), [&] { secondDone = true; });
    // The first load's own time-out is still 1.8 s away and its settle comes after that, about
    // 2.15 s in all. Ending within 2 s therefore means the newer load ended it.
    EXPECT_TRUE(runUntil([&] { return firstDone; }, 2.0)) << "the superseded wait ends at once";
    ASSERT_TRUE(runUntil([&] { return secondDone; }, 20));
    double second = std::chrono::duration<double>(std::chrono::steady_clock::now() - secondStart).count();
    // Counted from the second load: 3 s of time-out plus 0.35 s. Had the old time-out ended this
    // wait, it would have lasted about 2.15 s, and the old navigation's cancellation would have
    // ended it almost at once.
    EXPECT_GE(second, 3.35) << "ended early, " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s after the first load";
}

TEST_F(ResearchTest, theViewIsReusedWhileBusyAndDroppedWithItsCookiesWhenIdle)
{
    // A time-out of 15 s and an idle delay of 2 s: the steps below outlast the second without
    // reaching the first.
    useBrowser(options(15, 2.0));
    // One path sets the cookie and any other echoes what the browser sent, so the page's text
    // tells whether the cookie survived.
    proxy.host("biscuit.test", [](const FixtureProxy::Request& request) {
        if (request.path == "/pose")
            return FixtureProxy::Response { .body = "<p>posé</p>", .headers = { { "Set-Cookie", "jeton=42; Path=/" } } };
        return FixtureProxy::Response { .body = "<p>cookie:" + request.cookie + "</p>" };
    });
    ASSERT_TRUE(timedLoad("http://biscuit.test/pose"));
    WebKitWebView* first = hidden->webView();
    ASSERT_TRUE(first);
    ASSERT_TRUE(timedLoad("http://biscuit.test/lit"));
    EXPECT_EQ(hidden->webView(), first) << "a load within the idle delay keeps the view";
    EXPECT_EQ(hiddenText("document.body.innerText"), "\"cookie:jeton=42\"");
    EXPECT_EQ(hiddenText("window.innerWidth + 'x' + window.innerHeight"), "\"1200x900\"") << "laid out as in a desktop window";

    // Nothing may touch the hidden browser during this wait except the check itself, as the delay
    // runs from its last use.
    ASSERT_TRUE(runUntil([&] { return !hidden->webView(); }, 20)) << "torn down once idle";
    ASSERT_TRUE(timedLoad("http://biscuit.test/lit"));
    EXPECT_EQ(hiddenText("document.body.innerText"), "\"cookie:\"") << "the cookies went with the view";

    // Nor does a script still running when the idle delay passes.
    WebKitWebView* scripted = hidden->webView();
    // The loop holds the page for 3.5 s, past the 2 s idle delay. The answer 7 shows that the
    // script ran to its end, and the next line that the view was not swapped for a new one.
    EXPECT_EQ(hiddenText("(() => { const start = Date.now(); while (Date.now() - start < 3500) {} return 7; })()"), "7");
    EXPECT_EQ(hidden->webView(), scripted);

    // A load still waiting when the idle delay passes keeps its view.
    proxy.host("lent.test", [](const FixtureProxy::Request&) { return FixtureProxy::Response { .hang = true }; });
    // Shared with the callback, not captured by reference: this load is still waiting when the
    // test body ends, so the callback may run after the local is gone.
    auto done = std::make_shared<bool>(false);
    hidden->load(*Url::parse("http://lent.test/"), [done] { *done = true; });
    WebKitWebView* loading = hidden->webView();
    // 3.5 s is past the idle delay of 2 s but well short of the 15 s time-out, so the load must
    // still be waiting.
    ASSERT_TRUE(runPast(3.5));
    EXPECT_FALSE(*done);
    EXPECT_EQ(hidden->webView(), loading);
}
