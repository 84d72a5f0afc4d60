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

class ExtensionBlockerTest : public ExtensionRuntimeTest {
protected:
    ExtensionBlockerTest() { server.page("/blocked-page", blockedPage); }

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
    // WebKitGTK leaves redirects without effect: the redirect rule is left
    // out, and the weaker block decides.
    EXPECT_EQ(seen("/ads/swap.png"), 0u);
    EXPECT_EQ(results["/ads/swap.png"], "error");
    // regexFilter.
    EXPECT_EQ(seen("/track/12.png"), 0u);
    // Nor can it match on the method: that rule is left out too.
    EXPECT_EQ(seen("/posted/p"), 1u);
    EXPECT_EQ(seen("/posted/g"), 1u);
    // The ruleset switched off blocks nothing; neither does the rule that
    // was left out for its unknown type.
    EXPECT_EQ(seen("/extra/x.png"), 1u);
    EXPECT_EQ(seen("/dynamic/d.png"), 1u);
    EXPECT_EQ(seen("/plain.png"), 1u);

    // A private tab runs no extension.
    auto hidden = openTab(Kind::isPrivate);
    ASSERT_TRUE(visit(hidden).is_object());
    EXPECT_EQ(seen("/ads/banner.png"), 1u);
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
