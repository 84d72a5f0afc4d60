// A content blocker written like a store extension, on real WebKit views
// and a SoupServer: what its rules block never reaches the server, what
// they allow or redirect does as they say, and changes of its rulesets and
// dynamic rules hold from the next load on, and across a restart.
#include "RuntimeTestFixture.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* blockerID = "local-bloqueur";

// Loads seven images (each address new, so no cache answers) and two
// requests, and counts what settled.
constexpr const char* blockedPage = R"(<!DOCTYPE html><html><head><title>Pubs</title></head><body><script>
window.__settled = 0;
window.__results = {};
const token = Date.now() + '-' + Math.random();
for (const path of ['/ads/banner.png', '/ads/allowed.png', '/ads/swap.png', '/track/12.png', '/extra/x.png', '/dynamic/d.png', '/plain.png']) {
    const image = new Image();
    image.onload = () => { window.__results[path] = 'load:' + image.naturalWidth; window.__settled++; };
    image.onerror = () => { window.__results[path] = 'error'; window.__settled++; };
    image.src = path + '?t=' + token;
}
fetch('/posted/p?t=' + token, { method: 'POST', body: 'x' }).then(() => { window.__results.post = 'sent'; window.__settled++; }, () => { window.__results.post = 'refused'; window.__settled++; });
fetch('/posted/g?t=' + token).then(() => { window.__results.get = 'sent'; window.__settled++; }, () => { window.__results.get = 'refused'; window.__settled++; });
</script></body></html>)";

// Loads two scripts the rules redirect, two requests and two images, and
// counts what settled.
constexpr const char* carriedPage = R"(<!DOCTYPE html><html><head><title>Règles</title>
<script>window.__original = false; window.__hidden = false; window.__replaced = 'non';</script>
<script src="/scripts/original.js"></script>
<script src="/scripts/hidden.js"></script>
</head><body><script>
window.__settled = 0;
window.__results = {};
const token = Date.now() + '-' + Math.random();
const note = (name, promise) => promise.then((value) => { window.__results[name] = value; window.__settled++; },
    () => { window.__results[name] = 'refused'; window.__settled++; });
note('headers', fetch('/headers/h?t=' + token).then(() => 'sent'));
note('tabbed', fetch('/tabbed/t?t=' + token).then(() => 'sent'));
for (const path of ['/dynamic-redirect/d.png', '/re/abc/def.png']) {
    note(path, new Promise((resolve) => {
        const image = new Image();
        image.onload = () => resolve('load');
        image.onerror = () => resolve('error');
        image.src = path + '?t=' + token;
    }));
}
</script></body></html>)";

class ExtensionBlockerTest : public ExtensionRuntimeTest {
protected:
    ExtensionBlockerTest()
    {
        server.page("/blocked-page", blockedPage);
        server.page("/carried-page", carriedPage);
        for (const auto& [path, body] : { std::pair { "/scripts/original.js", "window.__original = true;" }, std::pair { "/scripts/hidden.js", "window.__hidden = true;" } }) {
            server.handle(path, [body = std::string(body)](const TestServer::Request&) {
                TestServer::Response response;
                response.contentType = "text/javascript";
                response.body = body;
                return response;
            });
        }
    }

    InstalledExtension blocker { blockerID, "Bloqueur", true, fixture("blocker-extension") };

    bool startBlocker()
    {
        extensions->items.set({ record, blocker });
        return loadExtension(blocker) && backgroundReady(blockerID, "typeof globalThis.ask === 'function'");
    }

    // Shows the page in the tab and waits until its nine loads settled.
    json visit(const std::shared_ptr<BrowserTab>& tab)
    {
        if (!loadAndWait(tab, server.url("/blocked-page")))
            return json();
        if (!runUntil([&] { return evaluate(tab, "String(window.__settled)") == "9"; }, pageTimeout))
            return json();
        return json::parse(evaluate(tab, "JSON.stringify(window.__results)").value_or("null"), nullptr, false);
    }

    size_t seen(const std::string& path) { return server.requestsFor(path).size(); }

    // Shows the page of carried rules and waits until its four loads
    // settled.
    json visitCarried(const std::shared_ptr<BrowserTab>& tab)
    {
        if (!loadAndWait(tab, server.url("/carried-page")))
            return json();
        if (!runUntil([&] { return evaluate(tab, "String(window.__settled)") == "4"; }, pageTimeout))
            return json();
        return json::parse(evaluate(tab, "JSON.stringify(window.__results)").value_or("null"), nullptr, false);
    }

    // Runs `call` (a promise-returning expression) in the background and
    // answers {ok: value} or {error: message}.
    json ask(const std::string& call)
    {
        std::string name = "call" + std::to_string(++m_calls);
        evaluateIn(runtime->backgroundView(blockerID), "ask(" + json(name).dump() + ", () => " + call + "); 0");
        std::string key = "globalThis.answers[" + json(name).dump() + "]";
        if (!backgroundReady(blockerID, key + " !== undefined"))
            return json();
        return backgroundValue(blockerID, key);
    }

private:
    int m_calls { 0 };
};

TEST_F(ExtensionBlockerTest, blockedRequestsNeverReachTheServerAndTheStrongerRuleDecides)
{
    ASSERT_TRUE(startBlocker());
    auto tab = openTab();
    json results = visit(tab);
    ASSERT_TRUE(results.is_object()) << results.dump();

    EXPECT_EQ(seen("/ads/banner.png"), 0u);
    EXPECT_EQ(results["/ads/banner.png"], "error");
    // A stronger allow lets its request through.
    EXPECT_EQ(seen("/ads/allowed.png"), 1u);
    // The stronger redirect to the extension's image wins over the weaker
    // block: the page gets the extension's 16-pixel image.
    EXPECT_EQ(seen("/ads/swap.png"), 0u);
    EXPECT_EQ(results["/ads/swap.png"], "load:16");
    // regexFilter.
    EXPECT_EQ(seen("/track/12.png"), 0u);
    // The block bound to POST stops the POST, not the GET of the same
    // address.
    EXPECT_EQ(seen("/posted/p"), 0u);
    EXPECT_EQ(results["post"], "refused");
    EXPECT_EQ(seen("/posted/g"), 1u);
    EXPECT_EQ(results["get"], "sent");
    // The ruleset switched off blocks nothing; neither does the rule that
    // was left out for its unknown type.
    EXPECT_EQ(seen("/extra/x.png"), 1u);
    EXPECT_EQ(seen("/dynamic/d.png"), 1u);
    EXPECT_EQ(seen("/plain.png"), 1u);

    // A private tab runs no extension.
    auto hidden = openTab(Kind::isPrivate);
    ASSERT_TRUE(visit(hidden).is_object());
    EXPECT_EQ(seen("/ads/banner.png"), 1u);
    EXPECT_EQ(seen("/ads/swap.png"), 1u);
    EXPECT_EQ(seen("/posted/p"), 1u);
}

TEST_F(ExtensionBlockerTest, rulesBeyondContentRulesRedirectChangeRequestHeadersAndFollowTheirTab)
{
    ASSERT_TRUE(startBlocker());
    auto tab = openTab();
    auto other = openTab();
    int tabID = runtime->tabSync().identifierOf(tab->id);
    json redirect = { { "id", 20 }, { "action", { { "type", "redirect" }, { "redirect", { { "url", server.url("/moved/target.png") } } } } },
        { "condition", { { "urlFilter", "/dynamic-redirect/" }, { "resourceTypes", json::array({ "image" }) } } } };
    EXPECT_EQ(ask("chrome.declarativeNetRequest.updateDynamicRules({ addRules: [" + redirect.dump() + "] })"), (json { { "ok", nullptr } }));
    json tabbed = { { "id", 21 }, { "action", { { "type", "block" } } }, { "condition", { { "urlFilter", "/tabbed/" }, { "tabIds", json::array({ tabID }) } } } };
    EXPECT_EQ(ask("chrome.declarativeNetRequest.updateSessionRules({ addRules: [" + tabbed.dump() + "] })"), (json { { "ok", nullptr } }));

    json results = visitCarried(tab);
    ASSERT_TRUE(results.is_object()) << results.dump();
    // The static redirect of the page's script to the extension's own: the
    // page runs the replacement and the server never hears of the original.
    EXPECT_EQ(evaluate(tab, "window.__replaced"), "remplacé");
    EXPECT_EQ(evaluate(tab, "String(window.__original)"), "false");
    EXPECT_EQ(seen("/scripts/original.js"), 0u);
    // A redirect to a file the manifest does not open to pages is left
    // out: the page's own script loads.
    EXPECT_EQ(seen("/scripts/hidden.js"), 1u);
    EXPECT_EQ(evaluate(tab, "String(window.__hidden)"), "true");
    // The request header the rule sets reaches the server.
    auto asked = server.requestsFor("/headers/h");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].header("x-bloqueur"), "oui");
    // The dynamic redirect to an address, and the regexSubstitution.
    EXPECT_EQ(seen("/dynamic-redirect/d.png"), 0u);
    EXPECT_EQ(seen("/moved/target.png"), 1u);
    EXPECT_EQ(seen("/re/abc/def.png"), 0u);
    EXPECT_EQ(seen("/moved/def-abc.png"), 1u);
    // The session rule bound to this tab.
    EXPECT_EQ(results["tabbed"], "refused");
    EXPECT_EQ(seen("/tabbed/t"), 0u);

    // Another tab: the tab's rule lets its request through.
    ASSERT_TRUE(visitCarried(other).is_object());
    EXPECT_EQ(seen("/tabbed/t"), 1u);
    EXPECT_EQ(seen("/moved/target.png"), 2u);

    // A private tab gets none of the extension's rules.
    auto hidden = openTab(Kind::isPrivate);
    ASSERT_TRUE(visitCarried(hidden).is_object());
    EXPECT_EQ(seen("/scripts/original.js"), 1u);
    EXPECT_EQ(seen("/dynamic-redirect/d.png"), 1u);
    EXPECT_EQ(seen("/re/abc/def.png"), 1u);
    asked = server.requestsFor("/headers/h");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].header("x-bloqueur"), "");

    // Taking the rules away lets the requests through in the tab.
    EXPECT_EQ(ask("chrome.declarativeNetRequest.updateSessionRules({ removeRuleIds: [21] })"), (json { { "ok", nullptr } }));
    ASSERT_TRUE(visitCarried(tab).is_object());
    EXPECT_EQ(seen("/tabbed/t"), 3u);
}

TEST_F(ExtensionBlockerTest, rulesetsAndDynamicRulesChangeAtOnceAndDynamicOnesOutliveARestart)
{
    ASSERT_TRUE(startBlocker());
    EXPECT_EQ(ask("chrome.declarativeNetRequest.getEnabledRulesets()"), (json { { "ok", json::array({ "ads" }) } }));
    EXPECT_EQ(ask("chrome.declarativeNetRequest.updateEnabledRulesets({ enableRulesetIds: ['extra'] })"), (json { { "ok", nullptr } }));
    json rule = { { "id", 10 }, { "priority", 1 }, { "action", { { "type", "block" } } },
        { "condition", { { "urlFilter", "/dynamic/" }, { "resourceTypes", json::array({ "image" }) } } } };
    EXPECT_EQ(ask("chrome.declarativeNetRequest.updateDynamicRules({ addRules: [" + rule.dump() + "] })"), (json { { "ok", nullptr } }));
    EXPECT_EQ(ask("chrome.declarativeNetRequest.getDynamicRules()"), (json { { "ok", json::array({ rule }) } }));
    json session = { { "id", 1 }, { "action", { { "type", "block" } } }, { "condition", { { "urlFilter", "/plain.png" } } } };
    EXPECT_EQ(ask("chrome.declarativeNetRequest.updateSessionRules({ addRules: [" + session.dump() + "] })"), (json { { "ok", nullptr } }));

    // Wrong rules are refused whole, and change nothing.
    struct Refusal {
        const char* call;
        const char* message;
    } refusals[] = {
        { "chrome.declarativeNetRequest.updateDynamicRules({ addRules: [{ id: 'x' }] })", "\"id\"" },
        { "chrome.declarativeNetRequest.updateDynamicRules({ addRules: [{ id: 10, action: { type: 'block' }, condition: {} }] })", "unique" },
        { "chrome.declarativeNetRequest.updateDynamicRules({ addRules: [{ id: 11, action: { type: 'block' }, condition: { resourceTypes: 'image' } }] })", "resourceTypes" },
        { "chrome.declarativeNetRequest.updateDynamicRules({ removeRuleIds: ['10'] })", "removeRuleIds" },
        { "chrome.declarativeNetRequest.updateEnabledRulesets({ enableRulesetIds: ['nope'] })", "Invalid ruleset id: nope" },
        { "chrome.declarativeNetRequest.updateEnabledRulesets({ enableRulesetIds: 'extra' })", "enableRulesetIds" },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.call);
        json answer = ask(refusal.call);
        ASSERT_TRUE(answer.contains("error")) << answer.dump();
        EXPECT_NE(answer["error"].get<std::string>().find(refusal.message), std::string::npos) << answer.dump();
    }
    EXPECT_EQ(ask("chrome.declarativeNetRequest.getDynamicRules()"), (json { { "ok", json::array({ rule }) } }));

    auto tab = openTab();
    ASSERT_TRUE(visit(tab).is_object());
    EXPECT_EQ(seen("/extra/x.png"), 0u);
    EXPECT_EQ(seen("/dynamic/d.png"), 0u);
    EXPECT_EQ(seen("/plain.png"), 0u);
    EXPECT_EQ(seen("/ads/allowed.png"), 1u);

    // A new run: the dynamic rule and the ruleset choice stay, the session
    // rule goes.
    closeAllTabs();
    SerialQueue::disk().drain();
    openStores();
    ASSERT_TRUE(startBlocker());
    EXPECT_EQ(ask("chrome.declarativeNetRequest.getEnabledRulesets()"), (json { { "ok", json::array({ "ads", "extra" }) } }));
    EXPECT_EQ(ask("chrome.declarativeNetRequest.getSessionRules()"), (json { { "ok", json::array() } }));
    tab = openTab();
    ASSERT_TRUE(visit(tab).is_object());
    EXPECT_EQ(seen("/extra/x.png"), 0u);
    EXPECT_EQ(seen("/dynamic/d.png"), 0u);
    EXPECT_EQ(seen("/plain.png"), 1u);
    EXPECT_EQ(seen("/ads/allowed.png"), 2u);

    // Taking the rules away lets the requests through again.
    EXPECT_EQ(ask("chrome.declarativeNetRequest.updateDynamicRules({ removeRuleIds: [10] })"), (json { { "ok", nullptr } }));
    ASSERT_TRUE(visit(tab).is_object());
    EXPECT_EQ(seen("/dynamic/d.png"), 1u);
}

}
}
