// The rules the web process module applies: Chrome's precedence between an
// extension's rules, redirects of every form and where they may lead,
// request header changes, method- and tab-bound rules, state texts a
// hostile or damaged message gives, and the index of hosts deciding as a
// look at every rule would, on tricky addresses and on a real blocker's
// published rules.
#include "extensions/DeclarativeNetRules.h"
#include "extensions/NetRuleMatcher.h"

#include "PublishedCarriedRules.h"
#include "TestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace vantrel {
namespace {

using nlohmann::json;

// Puts a rule through carriedRule, as the tests hand the matcher translated rules and not an
// extension's own JSON. The callback answers yes for "/swap.js" alone, the one extensionPath a
// rule here redirects to. A refused rule fails the test with its reason, yet the function still
// returns, with a null value, so the test goes on.
json carried(json rule)
{
    auto made = carriedRule(rule, "vantrel-extension://ext", [](const std::string& path) { return path == "/swap.js"; });
    EXPECT_TRUE(made.rule) << made.reason;
    return made.rule.value_or(json());
}

// The type is written into the object the caller passes by value, beside what the kind of action
// needs: action("block") gives {"type": "block"}, and a redirect brings its "redirect" member
// along in extra.
json action(const char* type, json extra = json::object())
{
    extra["type"] = type;
    return extra;
}

// Each inner pair starts with a string, so the JSON library reads the braced list as an object,
// not as an array of arrays. The conditions in the tests are written in the same way.
json rule(int id, int priority, json action, json condition)
{
    return { { "id", id }, { "priority", priority }, { "action", std::move(action) }, { "condition", std::move(condition) } };
}

// Builds the text that load() reads: one extension with its translated rules, in the order given,
// and the map from page to tab. Unless a test says otherwise, page 7 is in tab 3, the tab
// request() also uses.
std::string state(const std::vector<json>& rules, json pages = { { "7", 3 } })
{
    json list = json::array();
    for (const auto& entry : rules)
        list.push_back(carried(entry));
    json extension = { { "origin", "vantrel-extension://ext" }, { "rules", list } };
    json made = json::object();
    // json::array is spelled out because a braced list with a single element may be taken for that
    // element itself, and "extensions" has to be a list even with one extension in it.
    made["extensions"] = json::array({ extension });
    made["pages"] = std::move(pages);
    return made.dump();
}

// The defaults are a script fetched with "get" in tab 3 from a page on site.example. A case that
// names just an address therefore meets rules bound to scripts or to tab 3, and misses those bound
// to "post" or to another site's pages.
CarriedRequest request(const std::string& url, const char* type = "script", const char* method = "get", int tab = 3)
{
    CarriedRequest made;
    made.url = url;
    made.types = { type };
    made.method = method;
    made.pageURL = "http://site.example/page";
    made.tabID = tab;
    return made;
}

// All eight rules are loaded at once, so each case also shows that the other rules stay out of it.
// For "/app.js?blocked" the script redirect (priority 1) and the block (priority 2) both match and
// the block wins; with "&allowed" added, the allow at priority 3 beats them both.
TEST(NetRuleMatcherTest, theStrongestRuleDecidesAndRedirectsLeadWhereTheRuleSays)
{
    // The condition names scripts, so the same address asked for as an image passes untouched.
    json script = { { "urlFilter", "/app.js" }, { "resourceTypes", json::array({ "script" }) } };
    std::vector<json> rules {
        rule(1, 1, action("redirect", { { "redirect", { { "extensionPath", "/swap.js" } } } }), script),
        rule(2, 1, action("redirect", { { "redirect", { { "regexSubstitution", "https://cdn.example/\\2/\\1" } } } }),
            { { "regexFilter", "^http://site\\.example/lib/([a-z]+)\\.js\\?v=([0-9]+)" } }),
        rule(3, 1, action("redirect", { { "redirect", { { "transform", { { "scheme", "https" }, { "port", "8443" }, { "queryTransform", { { "removeParams", json::array({ "utm" }) } } } } } } } }),
            { { "urlFilter", "||moved.example^" } }),
        rule(4, 2, action("block"), { { "urlFilter", "/app.js?blocked" } }),
        rule(5, 3, action("allow"), { { "urlFilter", "/app.js?blocked&allowed" } }),
        rule(6, 1, action("block"), { { "urlFilter", "/form" }, { "requestMethods", json::array({ "post" }) } }),
        rule(7, 1, action("block"), { { "urlFilter", "/tabbed" }, { "tabIds", json::array({ 3 }) } }),
        rule(8, 1, action("redirect", { { "redirect", { { "regexSubstitution", "javascript:alert(\\1)" } } } }), { { "regexFilter", "/evil/(.*)" } }),
    };
    NetRuleMatcher matcher;
    ASSERT_TRUE(matcher.load(state(rules)));
    // The rule with the "javascript:" substitution is counted too: it loads like the others, and
    // what it would lead to is refused when a request is decided.
    EXPECT_EQ(matcher.ruleCount(), rules.size());
    EXPECT_EQ(matcher.tabOfPage(7), 3);
    // A page the state does not name has no tab at all, rather than a default one that a tab-bound
    // rule could match by chance.
    EXPECT_EQ(matcher.tabOfPage(8), std::nullopt);

    // An allowed request and one that no rule matches look alike here: not blocked and without a
    // redirect.
    struct Case {
        CarriedRequest request;
        bool block;
        std::optional<std::string> redirect;
    } cases[] = {
        { request("http://site.example/app.js"), false, "vantrel-extension://ext/swap.js" },
        { request("http://site.example/app.js", "image"), false, std::nullopt },
        { request("http://site.example/lib/jquery.js?v=3"), false, "https://cdn.example/3/jquery" },
        { request("http://a.moved.example/p?utm=1&q=2#f"), false, "https://a.moved.example:8443/p?q=2#f" },
        { request("http://site.example/app.js?blocked"), true, std::nullopt },
        { request("http://site.example/app.js?blocked&allowed"), false, std::nullopt },
        { request("http://site.example/form", "xmlhttprequest", "post"), true, std::nullopt },
        { request("http://site.example/form", "xmlhttprequest", "get"), false, std::nullopt },
        { request("http://site.example/tabbed"), true, std::nullopt },
        { request("http://site.example/tabbed", "script", "get", 4), false, std::nullopt },
        // A substitution that leads off the web is dropped.
        { request("http://site.example/evil/1"), false, std::nullopt },
        // The extension's own pages and data: addresses are not the web's
        // requests.
        { request("data:text/plain,/form"), false, std::nullopt },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.request.url + " " + entry.request.method);
        auto outcome = matcher.decide(entry.request);
        EXPECT_EQ(outcome.block, entry.block);
        EXPECT_EQ(outcome.redirect, entry.redirect);
    }
}

// Rules 1 and 2 both match "/h" and both set x-marque, which they spell in different cases.
// Priority 2 wins that header, while the weaker rule's accept-language change still applies,
// because the choice is made header by header and not rule by rule.
TEST(NetRuleMatcherTest, headerChangesGiveWayToAStrongerAllowAndTheStrongestChangeOfAHeaderHolds)
{
    // Wraps a list of changes into a modifyHeaders action on request headers.
    auto headers = [](json changes) { return action("modifyHeaders", { { "requestHeaders", std::move(changes) } }); };
    std::vector<json> rules {
        rule(1, 2, headers(json::array({ { { "header", "X-Marque" }, { "operation", "set" }, { "value", "forte" } }, { { "header", "cookie" }, { "operation", "remove" } } })),
            { { "urlFilter", "/h" } }),
        rule(2, 1, headers(json::array({ { { "header", "x-marque" }, { "operation", "set" }, { "value", "faible" } }, { { "header", "accept-language" }, { "operation", "append" }, { "value", "fr" } } })),
            { { "urlFilter", "/h" } }),
        rule(3, 5, action("allow"), { { "urlFilter", "/h/allowed" } }),
    };
    NetRuleMatcher matcher;
    ASSERT_TRUE(matcher.load(state(rules)));
    auto outcome = matcher.decide(request("http://site.example/h"));
    // Four changes come in and three go out, since the "faible" value loses to "forte". The checks
    // after this rely on the order: the stronger rule's changes first, in the order it lists them,
    // with names in lower case. An ASSERT is needed because they index into the list.
    ASSERT_EQ(outcome.headers.size(), 3u);
    EXPECT_EQ(outcome.headers[0].header, "x-marque");
    EXPECT_EQ(outcome.headers[0].value, "forte");
    EXPECT_EQ(outcome.headers[1].operation, "remove");
    EXPECT_EQ(outcome.headers[2].header, "accept-language");
    // This address holds "/h" too, so both header rules match it. The allow at priority 5 is above
    // their 2 and 1 and takes away the changes of both.
    EXPECT_TRUE(matcher.decide(request("http://site.example/h/allowed")).headers.empty());

    // Header changes Chrome refuses are left out with their reason.
    for (const auto& change : { json { { "header", "x a" }, { "operation", "set" }, { "value", "1" } }, json { { "header", "x-a" }, { "operation", "set" }, { "value", "1\n2" } },
             json { { "header", "x-a" }, { "operation", "append" }, { "value", "1" } }, json { { "header", "x-a" }, { "operation", "drop" } } }) {
        SCOPED_TRACE(change.dump());
        // carriedRule is called directly because carried() expects success. The four changes fail
        // for a space in the name, a line break in the value, an append to a header that does not
        // take one (accept-language above does), and an unknown operation. The empty callback is
        // enough, as no extension path is involved.
        auto made = carriedRule(rule(9, 1, headers(json::array({ change })), json::object()), "vantrel-extension://ext", {});
        EXPECT_FALSE(made.rule);
        // The reason has to name the header list. Without this check, a refusal for some other
        // cause, such as the empty condition, would pass for the right one.
        EXPECT_NE(made.reason.find("requestHeaders"), std::string::npos);
    }
}

// Whatever text comes in, the matcher must stay usable and must neither keep what it had before
// nor take up half-read rules.
TEST(NetRuleMatcherTest, damagedOrHostileStatesGiveNoRuleAndNoCrash)
{
    NetRuleMatcher matcher;
    // The matcher starts with a rule that blocks "/x" and with page 7 known, so the first text has
    // something to clear; the later ones must not bring anything back.
    ASSERT_TRUE(matcher.load(state({ rule(1, 1, action("block"), { { "urlFilter", "/x" } }) })));
    // From the outside in: no text, JSON cut short, nesting so deep that a parser calling itself
    // for each level could exhaust the stack, a wrong type for the extensions, and wrong types
    // inside rules and pages. Two of the last text's rules are blocks with a broken expression or
    // form list; kept without that condition, they would block every address.
    const std::string texts[] = {
        "",
        "[1,2",
        std::string(100000, '['),
        R"({"extensions": 5})",
        R"({"extensions": [{"rules": [{"action": "block", "regex": "a("}, {"action": "redirect", "redirect": 3}, {"action": "block", "forms": [7]},
            {"action": "explode"}, {"action": "modifyHeaders", "headers": [{"header": "a b", "operation": "set", "value": "1"}]}]}], "pages": {"x": 1, "2": "y"}})",
    };
    for (const auto& text : texts) {
        // Cuts the trace to 80 characters, so that a failure does not print a hundred thousand
        // brackets.
        SCOPED_TRACE(text.substr(0, 80));
        // The result of load() is left unchecked on purpose: what counts here is how the matcher
        // decides afterwards, not whether it calls the text valid.
        matcher.load(text);
        EXPECT_FALSE(matcher.decide(request("http://site.example/x")).block);
        EXPECT_EQ(matcher.tabOfPage(7), std::nullopt);
    }
    // A pages-only message keeps the rules.
    ASSERT_TRUE(matcher.load(state({ rule(1, 1, action("block"), { { "urlFilter", "/x" } }) })));
    // The message has no "extensions" member at all, which means "no news about rules" and must
    // not be read as an empty list of them.
    ASSERT_TRUE(matcher.load(R"({"pages": {"9": 4}})"));
    EXPECT_EQ(matcher.tabOfPage(9), 4);
    // The rule is not bound to a tab, so the new tab number does not matter to it; the block shows
    // that the rules from the earlier message are still there.
    EXPECT_TRUE(matcher.decide(request("http://site.example/x", "script", "get", 4)).block);
}

// A state can name files of translated rules beside the ones it holds itself. One good file stands
// among several bad entries, and none of these may spoil the good file or the inline rule.
TEST(NetRuleMatcherTest, rulesHandedInFilesApplyBesideTheOnesInTheStateAndAFileThatCannotBeReadGivesNone)
{
    test::TemporaryFolder folder;
    json list = json::array({ carried(rule(1, 1, action("block"), { { "urlFilter", "/from-file" } })) });
    // A file holds a bare list in the same form as the state's "rules". The stream is a temporary,
    // so it is flushed and closed at the end of the statement, before load() opens the file.
    std::ofstream(folder.file("rules.json")) << list.dump();
    std::ofstream(folder.file("damaged.json")) << "[{\"action\": \"block\", \"forms\": [";
    // Well-formed JSON, but an object where a list is expected. Taken for a rule, it would be a
    // block without any condition.
    std::ofstream(folder.file("object.json")) << R"({"action": "block"})";
    // Besides the three files written above, the list names one that does not exist, a bare
    // relative name and a number. The extension is put together by hand because state() has no
    // place for "files".
    json extension = { { "origin", "vantrel-extension://ext" }, { "rules", json::array({ carried(rule(2, 1, action("block"), { { "urlFilter", "/inline" } })) }) },
        { "files", json::array({ folder.file("rules.json"), folder.file("damaged.json"), folder.file("object.json"), folder.file("missing.json"), "rules.json", 7 }) } };
    NetRuleMatcher matcher;
    ASSERT_TRUE(matcher.load(json { { "extensions", json::array({ extension }) }, { "pages", { { "7", 3 } } } }.dump()));
    // One inline rule and one from rules.json. If the relative "rules.json" were looked up in the
    // folder as well, the same rule would be counted again and give 3.
    EXPECT_EQ(matcher.ruleCount(), 2u);
    EXPECT_TRUE(matcher.decide(request("http://site.example/from-file")).block);
    EXPECT_TRUE(matcher.decide(request("http://site.example/inline")).block);
    // Shows that no rule without a condition slipped in from the damaged or the object file, since
    // such a block would catch this address too.
    EXPECT_FALSE(matcher.decide(request("http://site.example/other")).block);
}

// The whole outcome as a short text: what the index and a look at every
// rule must agree on.
std::string written(const CarriedOutcome& outcome)
{
    // A block comes before a redirect in the text, and header changes are added to any of the
    // three, as in "pass [x-collect set 1]".
    std::string text = outcome.block ? "block" : outcome.redirect ? "redirect " + *outcome.redirect : "pass";
    // The changes are written in the order they come, so two outcomes with the same changes in a
    // different order count as different.
    for (const auto& change : outcome.headers)
        text += " [" + change.header + " " + change.operation + " " + change.value + "]";
    return text;
}

// The index may file a rule under a host or a token only if no address can match the rule without
// it. One claim too many would lose matches, while one too few merely makes the rule harder to
// narrow down, so the tables press on where the claim must stop.
TEST(NetRuleMatcherTest, theExpressionsOfAFilterSayTheHostTheyAnchorToAndTheTokensEveryMatchHolds)
{
    using Part = HostAnchor::Part;
    // No part means the expression gives no host to file it under. In "||ads.example^" the
    // separator closes the name, so the whole run is certain. "||ads.example" also matches
    // "ads.examples.org", so only "ads", closed by its dot, is. "||ads" has no closed label and
    // gives nothing.
    struct Case {
        const char* filter;
        std::optional<Part> part;
        const char* text;
    } cases[] = {
        { "||ads.example^", Part::wholeRun, "ads.example" },
        { "||Ads.Example/path/x.js", Part::wholeRun, "ads.example" },
        { "||ads.example^*.js|", Part::wholeRun, "ads.example" },
        { "||192.168.1.20:8080/", Part::wholeRun, "192.168.1.20" },
        { "||xn--bcher-kva.example^", Part::wholeRun, "xn--bcher-kva.example" },
        { "||my_host%20.example?", Part::wholeRun, "my_host%20.example" },
        // The filter goes on, or stops: its text only begins what stands
        // there.
        { "||ads.example", Part::firstLabel, "ads" },
        { "||ads.examp*le^", Part::firstLabel, "ads" },
        { "||ads*.example^", std::nullopt, "" },
        { "||.example^", Part::wholeRun, ".example" },
        { "||ads", std::nullopt, "" },
        { "/banner/ads.js", std::nullopt, "" },
        { "|https://ads.example/", std::nullopt, "" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.filter);
        // A filter may turn into more than one expression, and each of them has to give the same
        // anchor.
        for (const auto& expression : urlFilterExpressions(entry.filter)) {
            auto anchor = hostAnchorOf(expression);
            // An ASSERT, so that the expected part is read below only when there is one.
            ASSERT_EQ(anchor.has_value(), entry.part.has_value()) << expression;
            if (anchor) {
                EXPECT_EQ(anchor->part, *entry.part);
                EXPECT_EQ(anchor->text, entry.text);
            }
        }
    }
    // Expressions not made from a filter that a branch, a quantifier or a
    // class could let match without the text.
    const std::string prefix = "^[^:]+://+([^/]*\\.)?";
    // The prefix takes a scheme and then, if need be, anything up to a dot, so what follows starts
    // right after the slashes or after a dot. The endings then put the host in doubt:
    // "ads\.examples?[/]" matches both "ads.example/" and "ads.examples/", so neither name is
    // certain as a whole. The last expression differs in the prefix itself, which lacks the "+"
    // after the slashes.
    for (const std::string& expression : { prefix + "ads\\.example|other", prefix + "ads\\.examples?[/]", prefix + "ads\\.example/?", prefix + "a(ds)\\.example/",
             prefix + "[a]ds\\.example/", prefix + "\\d+\\.example/", std::string("^[^:]+://([^/]*\\.)?ads\\.example/") }) {
        SCOPED_TRACE(expression);
        auto anchor = hostAnchorOf(expression);
        // Either answer will do, no anchor or just the first label; claiming the whole run is what
        // must not happen.
        EXPECT_TRUE(!anchor || anchor->part == Part::firstLabel);
        if (anchor) {
            EXPECT_EQ(anchor->text, "ads");
        }
    }

    // The tokens that stand whole in every address a filter matches: a
    // token at the filter's open end, or beside a "*", may stand in a
    // longer one.
    struct Tokens {
        const char* filter;
        // In the order they stand in the filter and in lower case, whatever case the filter is
        // written in.
        std::vector<std::string> tokens;
    } tokenCases[] = {
        { "/nativead.js", { "nativead" } },
        { "/banner/", { "banner" } },
        { "/banner", {} },
        { "&siteid=*&adid=", { "siteid", "adid" } },
        { "://vw.*.org/v/*_*_", { "vw", "org", "v" } },
        { "|https://Ads.example/", { "https", "ads", "example" } },
        { "||ads*.example^", { "example" } },
        { "/pop.js|", { "pop", "js" } },
        { "*optout", {} },
    };
    // "/banner" gives none because "/banners" matches it too, while the slash in "/banner/" closes
    // the word. In "||ads*.example^" the star may lengthen "ads", so "example" alone is left. In
    // "/pop.js|" the end of the address closes "js".
    for (const auto& entry : tokenCases) {
        SCOPED_TRACE(entry.filter);
        for (const auto& expression : urlFilterExpressions(entry.filter))
            EXPECT_EQ(wholeTokensOf(expression), entry.tokens) << expression;
    }
    // Each of these can match without the word it seems to hold: "/ads?x/" matches "/adx/", and
    // the bare dot in "/ad.s/" stands for any character. Groups, classes and branches likewise
    // have to give no token at all.
    for (const std::string& expression : { std::string("/ads?x/"), std::string("/a(ds)/"), std::string("/[a]ds/"), std::string("/ads/|/x/"), std::string("/ad.s/") })
        EXPECT_TRUE(wholeTokensOf(expression).empty()) << expression;
}

// Each case is decided twice, by looking at every rule and through the index, and both must give
// the outcome written in the table.
TEST(NetRuleMatcherTest, theIndexOfHostsFindsEveryRuleThatALookAtEveryRuleFinds)
{
    // Each redirect ends in its rule's number, so the expected text tells which rule decided and
    // not merely that one did.
    auto redirect = [](const std::string& to) { return action("redirect", { { "redirect", { { "url", to } } } }); };
    auto header = [](const char* name, const char* value) {
        return action("modifyHeaders", { { "requestHeaders", json::array({ { { "header", name }, { "operation", "set" }, { "value", value } } }) } });
    };
    // The rules differ in what the index can hold on to: a host in the filter, a list of request
    // domains, words of a path, an expression of its own, or the sites whose pages ask. Some share
    // a host and differ in priority or page, so finding one of them is not enough to decide.
    std::vector<json> rules {
        rule(1, 1, redirect("https://example.org/1"), { { "urlFilter", "||ads.example^" } }),
        rule(2, 1, redirect("https://example.org/2"), { { "requestDomains", json::array({ "cdn.example" }) }, { "excludedRequestDomains", json::array({ "safe.cdn.example" }) } }),
        rule(3, 1, header("x-collect", "1"), { { "urlFilter", "/collect?" } }),
        rule(4, 1, action("redirect", { { "redirect", { { "regexSubstitution", "https://example.org/\\1" } } } }), { { "regexFilter", "^https?://([a-z]+)\\.regex\\.test/" } }),
        // An allow and a redirect of one priority on other hosts: the
        // allow found through another key still wins.
        rule(5, 5, action("allow"), { { "urlFilter", "/keep/" } }),
        rule(6, 5, redirect("https://example.org/6"), { { "urlFilter", "||moved.test^" } }),
        rule(7, 5, action("allow"), { { "urlFilter", "||allowed.test^" } }),
        rule(8, 1, redirect("https://example.org/8"), { { "urlFilter", "/widget.js" }, { "initiatorDomains", json::array({ "news.test" }) } }),
        rule(9, 1, action("block"), { { "urlFilter", "||forms.test^" }, { "requestMethods", json::array({ "post" }) } }),
        rule(10, 1, action("block"), { { "urlFilter", "||tabbed.test^" }, { "tabIds", json::array({ 3 }) } }),
        rule(11, 1, redirect("https://example.org/11"), { { "urlFilter", "||192.168.1.20^" } }),
        rule(12, 1, redirect("https://example.org/12"), { { "urlFilter", "||xn--bcher-kva.example^" } }),
        rule(13, 1, redirect("https://example.org/13"), { { "urlFilter", "||kelvin.test^" } }),
        rule(14, 9, action("allowAllRequests"), { { "urlFilter", "||trusted.test^" }, { "resourceTypes", json::array({ "main_frame" }) } }),
        rule(15, 1, redirect("https://example.org/15"), { { "urlFilter", "||pref.example" } }),
        rule(16, 1, redirect("https://example.org/16"), { { "urlFilter", "||CaseHost.test/Path" }, { "isUrlFilterCaseSensitive", true } }),
        rule(17, 2, header("x-near", "2"), { { "urlFilter", "||ads.example/near" } }),
        rule(18, 1, redirect("https://example.org/18"), { { "urlFilter", "||2001:db8::1^" } }),
        // A host many rules name, each for some sites' pages.
        rule(19, 3, redirect("https://example.org/19"), { { "urlFilter", "||tags.example/gtm.js" }, { "initiatorDomains", json::array({ "shop.test", "blog.test" }) } }),
        rule(20, 2, redirect("https://example.org/20"), { { "urlFilter", "||tags.example/gtm.js" }, { "initiatorDomains", json::array({ "shop.test" }) } }),
    };
    NetRuleMatcher matcher;
    ASSERT_TRUE(matcher.load(state(rules)));
    ASSERT_EQ(matcher.ruleCount(), rules.size());
    // Sets the page as well, as it decides the initiator rules and the allowAllRequests rule: a
    // script from ads.example passes on a page of trusted.test because that rule, at priority 9,
    // matches the page's address.
    auto on = [](std::string url, const char* page, const char* method = "get", int tab = 3) {
        CarriedRequest made = request(url, "script", method, tab);
        made.pageURL = page;
        return made;
    };
    const char* site = "http://site.example/page";
    struct Case {
        CarriedRequest request;
        const char* outcome;
    } cases[] = {
        { on("http://ads.example/x.js", site), "redirect https://example.org/1" },
        { on("http://deep.sub.ads.example:8080/x.js", site), "redirect https://example.org/1" },
        { on("HTTP://ADS.EXAMPLE/X.JS", site), "redirect https://example.org/1" },
        { on("http://notads.example/x.js", site), "pass" },
        { on("http://ads.example.evil/x.js", site), "pass" },
        // A user part naming the host, and a query before any path: the
        // rule's expression finds them, and so does the index.
        { on("http://ads.example@evil.test/x.js", site), "redirect https://example.org/1" },
        { on("http://evil.test?.ads.example&", site), "redirect https://example.org/1" },
        { on("http://ads.example/near/x.js", site), "redirect https://example.org/1" },
        { on("http://img.cdn.example/a.png", site), "redirect https://example.org/2" },
        { on("http://safe.cdn.example/a.png", site), "pass" },
        { on("http://x.safe.cdn.example/a.png", site), "pass" },
        { on("http://any.host.test/collect?id=1", site), "pass [x-collect set 1]" },
        { on("https://www.regex.test/y", site), "redirect https://example.org/wwwy" },
        { on("http://moved.test/x", site), "redirect https://example.org/6" },
        { on("http://moved.test/keep/x", site), "pass" },
        { on("http://allowed.test/collect?x", site), "pass" },
        { on("http://cdn.other.test/widget.js", "http://www.news.test/article"), "redirect https://example.org/8" },
        { on("http://cdn.other.test/widget.js", "http://othernews.test/"), "pass" },
        { on("http://forms.test/send", site, "post"), "block" },
        { on("http://forms.test/send", site, "get"), "pass" },
        { on("http://tabbed.test/x", site, "get", 3), "block" },
        { on("http://tabbed.test/x", site, "get", 4), "pass" },
        { on("http://192.168.1.20:8080/x", site), "redirect https://example.org/11" },
        { on("http://192.168.1.200/x", site), "pass" },
        { on("http://[2001:db8::1]/x", site), "pass" },
        { on("http://xn--bcher-kva.example/", site), "redirect https://example.org/12" },
        { on("http://bücher.example/", site), "pass" },
        // Caseless matching takes the Kelvin sign for a "k": an address
        // beyond ASCII is matched with every rule.
        { on("http://\u212Aelvin.test/", site), "redirect https://example.org/13" },
        { on("http://ads.example/x.js", "http://www.trusted.test/home"), "pass" },
        { on("http://ads.example/x.js", "http://trusted.test.evil/home"), "redirect https://example.org/1" },
        { on("http://pref.example.net/x", site), "redirect https://example.org/15" },
        { on("http://a.pref.examples.org/x", site), "redirect https://example.org/15" },
        { on("http://apref.example/x", site), "pass" },
        { on("http://CaseHost.test/Path", site), "redirect https://example.org/16" },
        { on("http://casehost.test/Path", site), "pass" },
        { on("http://www.tags.example/gtm.js?id=1", "http://m.shop.test/cart"), "redirect https://example.org/19" },
        { on("http://tags.example/gtm.js", "http://blog.test/"), "redirect https://example.org/19" },
        { on("http://tags.example/gtm.js", "http://shop.test.evil/"), "pass" },
        { on("http://tags.example/gtm.js", site), "pass" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.request.url + " on " + entry.request.pageURL);
        // The full look is held to the table first. If only the check after it fails, the fault
        // lies in the index and not in how the rules are matched.
        EXPECT_EQ(written(matcher.decide(entry.request, NetRuleMatcher::RuleLookup::everyRule)), entry.outcome);
        EXPECT_EQ(written(matcher.decide(entry.request)), entry.outcome);
    }
}

TEST(NetRuleMatcherTest, rulesMadeOfTrickyPiecesDecideThroughTheIndexAsALookAtEveryRuleDoes)
{
    // Filters, domains and addresses put together from pieces that sit
    // near the index's edges: subdomains, user parts, dots in queries,
    // ports, addresses of IP hosts, capitals, "*" and "^" everywhere.
    static const char* const hosts[] = { "ads.example", "a.b.example", "example", "192.168.0.1", "xn--bcher-kva.example", "Mixed.Case", "ads", "x_y.test" };
    // Pieces with and without a separator at their ends, so that a filter's last word is sometimes
    // closed and sometimes open to a longer one.
    static const char* const paths[] = { "/x.js", "/ads/", "?q=", "&id=", "_tag", "%20", "/", ".js" };
    // Several are parents of the hosts above: "example" covers "ads.example", "b.example" covers
    // "a.b.example", and "case" is the lower-case end of "Mixed.Case".
    static const char* const domains[] = { "example", "ads.example", "b.example", "site.test", "192.168.0.1", "case" };
    static const char* const kinds[] = { "script", "image", "main_frame", "xmlhttprequest" };
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The seeds are fixed, so a failure under "seed 4" comes back with the same rules and
        // requests when the same build runs again.
        std::mt19937 random(seed);
        auto pick = [&](const auto& list) { return std::string(list[random() % std::size(list)]); };
        auto chance = [&](unsigned percent) { return random() % 100 < percent; };
        std::vector<json> rules;
        for (int id = 1; id <= 60; ++id) {
            std::string filter = chance(60) ? "||" : chance(30) ? "|http://" : "";
            filter += chance(75) ? pick(hosts) : pick(paths);
            if (chance(30))
                filter += "*";
            if (chance(50))
                filter += "^";
            if (chance(40))
                filter += pick(paths);
            if (chance(15))
                filter += "|";
            json condition = { { "urlFilter", filter }, { "isUrlFilterCaseSensitive", chance(20) } };
            if (chance(20))
                condition["requestDomains"] = json::array({ pick(domains) });
            if (chance(15))
                condition["excludedRequestDomains"] = json::array({ pick(domains) });
            if (chance(30))
                condition["initiatorDomains"] = json::array({ pick(domains), pick(domains) });
            if (chance(10))
                condition["excludedInitiatorDomains"] = json::array({ pick(domains) });
            if (chance(20))
                condition["resourceTypes"] = json::array({ pick(kinds) });
            json made;
            // Five kinds of action, equally likely. Redirects and header values carry the rule's
            // id, so a disagreement shows which rule each way picked.
            switch (random() % 5) {
            case 0:
                made = action("redirect", { { "redirect", { { "url", "https://example.org/" + std::to_string(id) } } } });
                break;
            case 1:
                // Only three header names for all the rules, so that several rules often want the
                // same header and the strongest must be found.
                made = action("modifyHeaders", { { "requestHeaders", json::array({ { { "header", "x-r" + std::to_string(id % 3) }, { "operation", "set" }, { "value", std::to_string(id) } } }) } });
                break;
            case 2:
                made = action("allow");
                break;
            case 3:
                made = action("allowAllRequests");
                // Replaces whatever type was drawn above: an allowAllRequests rule speaks of the
                // page that makes the requests, not of a single script or image.
                condition["resourceTypes"] = json::array({ "main_frame" });
                break;
            default:
                made = action("block");
                // Blocks hold for "post" alone. Four requests in five are "get" and are never
                // blocked, which leaves redirects, allows and header changes to show in the
                // outcome.
                condition["requestMethods"] = json::array({ "post" });
                break;
            }
            // Sixty rules share three priorities, so ties between an allow, a block and a redirect
            // come up often.
            rules.push_back(rule(id, 1 + static_cast<int>(random() % 3), made, condition));
        }
        NetRuleMatcher matcher;
        ASSERT_TRUE(matcher.load(state(rules)));
        auto address = [&] {
            std::string made = chance(80) ? (chance(50) ? "https://" : "http://") : (chance(50) ? "HTTP://" : "ws:///");
            if (chance(10))
                made += chance(50) ? "user@" : pick(hosts) + "@";
            if (chance(40))
                made += chance(50) ? "www." : "c.d.";
            made += chance(85) ? pick(hosts) : pick(domains);
            if (chance(20))
                made += ".evil";
            if (chance(15))
                made += ":8080";
            // Puts a host's name after a dot in a query that comes before any path. An expression
            // for "||" can still reach it there, so the index must look beyond the real host.
            if (chance(10))
                made += "?." + pick(hosts) + "&";
            made += pick(paths);
            if (chance(50))
                made += pick(paths) + pick(paths);
            if (chance(15)) {
                for (auto& c : made)
                    c = g_ascii_toupper(c);
            }
            return made;
        };
        for (int index = 0; index < 1500; ++index) {
            CarriedRequest made = request(address(), kinds[random() % std::size(kinds)], chance(20) ? "post" : "get");
            // The page gets an address of its own, or the initiator conditions and the
            // allowAllRequests rules would hardly ever apply.
            made.pageURL = address();
            // There is no table of expected outcomes here: the look at every rule is the measure,
            // and the index has to agree with it.
            std::string everyRule = written(matcher.decide(made, NetRuleMatcher::RuleLookup::everyRule));
            EXPECT_EQ(written(matcher.decide(made)), everyRule) << made.url << " on " << made.pageURL << " (" << made.types[0] << ", " << made.method << ")";
        }
    }
}

TEST(NetRuleMatcherTest, aRealBlockersPublishedRulesDecideThroughTheIndexAsALookAtEveryRuleDoes)
{
#if defined(__SANITIZE_ADDRESS__)
    // A quarter of a million rules read and translated take minutes under
    // the sanitizers; the table above checks the same index there.
    GTEST_SKIP() << "a published blocker's rules, too long for the sanitized build";
#endif
    auto published = test::readPublishedCarriedRules(VANTREL_REAL_RULESETS);
    if (!published)
        GTEST_SKIP() << "the published rulesets are missing (./test.sh fetches them)";
    NetRuleMatcher matcher;
    ASSERT_TRUE(matcher.load(published->state));
    // Agreement on a handful of rules would prove little, so the test stops unless the published
    // set was really read.
    ASSERT_GT(matcher.ruleCount(), 5000u);
    auto requests = test::requestsAimedAtPublishedRules(*published, 3000);
    std::map<std::string, int> outcomes;
    for (const auto& entry : requests) {
        std::string everyRule = written(matcher.decide(entry, NetRuleMatcher::RuleLookup::everyRule));
        std::string indexed = written(matcher.decide(entry));
        EXPECT_EQ(indexed, everyRule) << entry.url << " on " << entry.pageURL << " (" << entry.method << ", tab " << entry.tabID << ")";
        // Counts by the first word of the outcome. A plain "pass" has no space, and substr then
        // takes the whole text.
        ++outcomes[everyRule.substr(0, everyRule.find(' '))];
    }
    // The requests meet the rules: some are redirected, some pass.
    EXPECT_GT(outcomes["redirect"], 0);
    // Reading a kind that never came up gives 0 and fails the check, so agreement cannot come from
    // requests that all went the same way.
    EXPECT_GT(outcomes["pass"], 0);
}

}
}
