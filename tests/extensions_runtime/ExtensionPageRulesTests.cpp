// An extension's declarativeContent rules: its action is lit only in the
// tabs whose page matches (address and selectors), with the rule's icon
// while such a tab is in front, never in a private tab, and the rules stay
// with the extension from one run to the next.
#include "RuntimeTestFixture.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Loads an extension that has page rules, takes tabs through pages of the test server, and
// compares what the runtime says of the action with its icon, its button in the bar and the clicks
// the background counts. Rules are judged some time after a page loads, so changes of state are
// polled for with a time limit. The other tests read the rules back after the stores are reopened
// and feed in malformed ones.
constexpr const char* pageRulesID = "local-repere";

class ExtensionPageRulesTest : public ExtensionRuntimeTest {
protected:
    InstalledExtension rules { pageRulesID, "Repère", true, fixture("page-rules-extension") };

    ExtensionPageRulesTest()
    {
        // This page shares the start of its address with /two but holds only a div, so it tells a
        // match on the address apart from a match on the selector.
        server.page("/two/sans", "<!DOCTYPE html><html><head><title>Sans</title></head><body><div>Rien</div></body></html>");
    }

    bool start()
    {
        extensions->items.set({ rules });
        // This shows only that the background script has run. Tests that need the rules in place
        // wait for rulesReady as well.
        return loadExtension(rules) && backgroundReady(pageRulesID, "globalThis.clicks === 0");
    }

    json outcome(const std::string& call)
    {
        // The call runs inside a then, so an exception thrown at once, as well as a rejected
        // promise, ends up as an error outcome. The old outcome is cleared first so that the wait
        // cannot pick it up.
        evaluateIn(runtime->backgroundView(pageRulesID), "globalThis.outcome = undefined; Promise.resolve().then(() => " + call
                + ").then((value) => { globalThis.outcome = { value: value === undefined ? null : value }; }, (error) => { globalThis.outcome = { error: error.message }; }); 0");
        EXPECT_TRUE(backgroundReady(pageRulesID, "globalThis.outcome !== undefined"));
        json result = backgroundValue(pageRulesID, "globalThis.outcome");
        return result.contains("value") ? result["value"] : json { { "error", result.value("error", "") } };
    }

    bool lit(const std::shared_ptr<BrowserTab>& tab)
    {
        // The tabs are synced at each reading, so a caller that polls sees the tab as it is now
        // and not as it was at the last sync.
        runtime->syncTabs();
        return runtime->actionEnabledIn(pageRulesID, *tab);
    }

    // An extension without an entry gives an empty string, where at() alone would throw.
    std::string icon() { return extensions->icons.get().count(pageRulesID) ? extensions->icons.get().at(pageRulesID) : std::string(); }
};

TEST_F(ExtensionPageRulesTest, theActionIsLitOnlyOnAMatchingPage)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(backgroundReady(pageRulesID, "globalThis.rulesReady === true"));
    std::string ownIcon = readFile(fixture("page-rules-extension/icon32.png")).value_or("?");
    std::string litIcon = readFile(fixture("page-rules-extension/lit.png")).value_or("?");

    auto tab = openTab();
    // The icon follows the tab in front, so this tab has to be selected for the icon checks below.
    store().select(tab);
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // Off by default, as a version 3 extension with page rules is; its
    // button in the bar shows it.
    EXPECT_FALSE(lit(tab));
    // This click must go uncounted: the count is expected to be exactly 1 after the next one, made
    // on the matching page, and would be 2 if this one had got through.
    runtime->performAction(pageRulesID);
    EXPECT_EQ(icon(), ownIcon);
    // The bar is built once and kept, so the later checks show that an existing button follows the
    // change of page.
    ExtensionBar shown(*extensions);
    ASSERT_NE(shown.button(pageRulesID), nullptr);
    EXPECT_TRUE(runUntil([&] { return shown.button(pageRulesID)->has_css_class("vn-extension-off"); }, pageTimeout));

    ASSERT_TRUE(loadAndWait(tab, server.url("/two")));
    EXPECT_TRUE(runUntil([&] { return lit(tab); }, pageTimeout));
    EXPECT_TRUE(runUntil([&] { return icon() == litIcon; }, pageTimeout));
    EXPECT_TRUE(runUntil([&] { return !shown.button(pageRulesID)->has_css_class("vn-extension-off"); }, pageTimeout));
    runtime->performAction(pageRulesID);
    EXPECT_TRUE(backgroundReady(pageRulesID, "globalThis.clicks === 1"));

    // The address matches but the page holds no paragraph.
    ASSERT_TRUE(loadAndWait(tab, server.url("/two/sans")));
    EXPECT_TRUE(runUntil([&] { return !lit(tab); }, pageTimeout));
    EXPECT_TRUE(runUntil([&] { return icon() == ownIcon; }, pageTimeout));
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    EXPECT_FALSE(lit(tab));
    runtime->performAction(pageRulesID);
    EXPECT_EQ(backgroundValue(pageRulesID, "globalThis.clicks"), 1) << "a click where the action is off does nothing";

    // A private tab on the matching page is never looked at.
    auto hidden = openTab(Kind::isPrivate);
    // The same address lit the ordinary tab above, so being private is the only difference here.
    ASSERT_TRUE(loadAndWait(hidden, server.url("/two")));
    runtime->syncTabs();
    EXPECT_FALSE(lit(hidden));
}

TEST_F(ExtensionPageRulesTest, theRulesStayWithTheExtensionFromOneRunToTheNext)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(backgroundReady(pageRulesID, "globalThis.rulesReady === true"));
    // Kept whole, to be compared with what the second run gives.
    json given = outcome("chrome.declarativeContent.onPageChanged.getRules()");
    ASSERT_EQ(given.size(), 2u) << given.dump();
    EXPECT_EQ(given[0]["id"], "deux");
    EXPECT_EQ(given[0]["priority"], 100);
    EXPECT_EQ(given[1]["id"], "_0_");
    EXPECT_EQ(outcome("chrome.declarativeContent.onPageChanged.getRules(['deux'])").size(), 1u);
    // Writes still waiting in the disk queue must finish before the stores are opened again, or
    // the second run could read an older state.
    SerialQueue::disk().drain();

    // Reopening the stores plays the part of a new run, so the extension is listed and loaded
    // again.
    openStores();
    extensions->items.set({ rules });
    ASSERT_TRUE(loadExtension(rules));
    ASSERT_TRUE(backgroundReady(pageRulesID, "globalThis.clicks === 0"));
    // The new background starts with fresh globals. With rulesReady still unset, the rules found
    // below must come from what was kept, not from a new installation. The comparison is made in
    // the script because undefined has no JSON form.
    EXPECT_EQ(backgroundValue(pageRulesID, "globalThis.rulesReady === undefined"), true) << "not installed again";
    EXPECT_EQ(outcome("chrome.declarativeContent.onPageChanged.getRules()"), given);
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/two")));
    EXPECT_TRUE(runUntil([&] { return lit(tab); }, pageTimeout));

    // Taken away: the action goes dark again.
    EXPECT_EQ(outcome("chrome.declarativeContent.onPageChanged.removeRules(['deux'])"), json());
    EXPECT_TRUE(runUntil([&] { return !lit(tab); }, pageTimeout));
}

TEST_F(ExtensionPageRulesTest, aMalformedRuleIsRefusedWithTheFieldNamed)
{
    ASSERT_TRUE(start());
    const std::string prefix = "Error in invocation of declarativeContent.onPageChanged.addRules: ";
    struct Case {
        const char* rule;
        std::string error;
    };
    // Each entry pairs a rule with the whole message expected. The fourth condition is refused
    // because it is a plain object, not a PageStateMatcher. The last two messages come without the
    // prefix, being about a permission and a repeated ID instead of a field's form.
    const Case cases[] = {
        { "{ conditions: [new chrome.declarativeContent.PageStateMatcher({ pageUrl: { hostEquals: 5 } })], actions: [new chrome.declarativeContent.ShowAction()] }",
            prefix + "'pageUrl.hostEquals' must be a string." },
        { "{ conditions: [new chrome.declarativeContent.PageStateMatcher({ pageUrl: { ports: ['80'] } })], actions: [new chrome.declarativeContent.ShowAction()] }",
            prefix + "'pageUrl.ports' must be an array of ports or port ranges." },
        { "{ conditions: [new chrome.declarativeContent.PageStateMatcher({ css: 'p' })], actions: [new chrome.declarativeContent.ShowAction()] }",
            prefix + "'css' must be an array of strings." },
        { "{ conditions: [{ pageUrl: {} }], actions: [new chrome.declarativeContent.ShowAction()] }",
            prefix + "'conditions' must be a non-empty array of declarativeContent.PageStateMatcher." },
        { "{ conditions: [new chrome.declarativeContent.PageStateMatcher({})], actions: [] }",
            prefix + "'actions' must be a non-empty array of declarativeContent actions." },
        { "{ conditions: [new chrome.declarativeContent.PageStateMatcher({ isBookmarked: true })], actions: [new chrome.declarativeContent.ShowAction()] }",
            "Property 'isBookmarked' requires 'bookmarks' permission." },
        { "{ id: 'deux', conditions: [new chrome.declarativeContent.PageStateMatcher({})], actions: [new chrome.declarativeContent.ShowAction()] }",
            "Duplicate rule ID: deux" },
    };
    // The last case repeats the ID 'deux', which is a duplicate only once the extension's own
    // rules are in.
    ASSERT_TRUE(backgroundReady(pageRulesID, "globalThis.rulesReady === true"));
    for (const auto& entry : cases)
    {
        json answer = outcome(std::string("chrome.declarativeContent.onPageChanged.addRules([") + entry.rule + "])");
        // A call that was accepted does not give an error object, so it shows as "(none)" and
        // fails with the rule printed.
        EXPECT_EQ(answer.is_object() ? answer.value("error", "(none)") : "(none)", entry.error) << entry.rule;
    }
    // Still the two rules the extension began with: none of the seven refused calls left one
    // behind.
    EXPECT_EQ(outcome("chrome.declarativeContent.onPageChanged.getRules()").size(), 2u);
}

}
}
