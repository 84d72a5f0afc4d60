// declarativeNetRequest rules as WebKit content rules: Chrome's checks on a
// rule, the address patterns, the order that gives Chrome's precedence, and
// the forms WebKit cannot carry.
#include "extensions/DeclarativeNetRules.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel {
namespace {

using nlohmann::json;

// Turns hand-written declarativeNetRequest rules into WebKit content rules and compares the
// results field by field. Single steps are tried first, urlFilterExpressions for address patterns
// and checkNetRule for validation, then whole lists go through translateNetRules. Its result has
// three parts: webKitRules, carried and skipped. These are not exclusive, since a redirect can be
// carried and also leave an entry in the WebKit list. The rule helper builds a complete rule with
// priority 1 unless told otherwise; redirects, header changes and broken shapes are spelled out as
// JSON. The tests share no state.
json rule(int id, const char* type, json condition, int priority = 1)
{
    return { { "id", id }, { "priority", priority }, { "action", { { "type", type } } }, { "condition", std::move(condition) } };
}

// In a urlFilter a closing ^ matches a separator or the end of the address. WebKit's patterns have
// no alternation, so one filter may need two expressions, one for each ending. A leading * is
// dropped because an unanchored expression already matches at any position.
TEST(NetRuleTest, urlFiltersBecomeWebKitExpressionsWithTheirAnchorsAndSeparators)
{
    // The vectors are compared in order, so the separator form must come before the form that ends
    // in $.
    struct Case {
        const char* filter;
        std::vector<std::string> expressions;
    } cases[] = {
        { "/ads/", { "/ads/" } },
        { "*ads*", { "ads.*" } },
        { "|https://a.example/", { "^https://a\\.example/" } },
        // A host is always followed by a port or a path: the end of the
        // address cannot come right after it.
        { "||ads.example^", { "^[^:]+://+([^/]*\\.)?ads\\.example[^a-zA-Z0-9_.%-]" } },
        { "||ads-1.example^|", { "^[^:]+://+([^/]*\\.)?ads-1\\.example[^a-zA-Z0-9_.%-]$", "^[^:]+://+([^/]*\\.)?ads-1\\.example$" } },
        { "||ads.example/pub^", { "^[^:]+://+([^/]*\\.)?ads\\.example/pub[^a-zA-Z0-9_.%-]", "^[^:]+://+([^/]*\\.)?ads\\.example/pub$" } },
        { "|https://a.example^", { "^https://a\\.example[^a-zA-Z0-9_.%-]", "^https://a\\.example$" } },
        { "banner.gif|", { "banner\\.gif$" } },
        { "a^b", { "a[^a-zA-Z0-9_.%-]b" } },
        { "a+b?(c)", { "a\\+b\\?\\(c\\)" } },
        { "*", { ".*" } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.filter);
        EXPECT_EQ(urlFilterExpressions(entry.filter), entry.expressions);
    }
}

// Feeds checkNetRule one broken rule at a time; it answers nullopt for a good rule and a message
// for a bad one.
TEST(NetRuleTest, malformedRulesAreRefusedWithTheFieldNamed)
{
    // This baseline shows that the shape made by the helper passes, so a refusal below comes from
    // the field that was changed.
    json good = rule(1, "block", { { "urlFilter", "ads" } });
    EXPECT_EQ(checkNetRule(good), std::nullopt);
    // Some entries lack several fields at once. With only a bad id given, the message must still
    // name the id, although action and condition are missing too. The explicit json::array calls
    // matter because nlohmann can read a nested brace list as an object.
    struct Case {
        json rule;
        const char* mentions;
    } cases[] = {
        { json::array(), "object" },
        { { { "id", "1" } }, "\"id\"" },
        { { { "id", 0 } }, "\"id\"" },
        { rule(1, "explode", json::object()), "action.type" },
        { { { "id", 1 }, { "action", { { "type", "block" } } } }, "\"condition\"" },
        { rule(1, "block", { { "urlFilter", 5 } }), "urlFilter" },
        { rule(1, "block", { { "urlFilter", "" } }), "urlFilter" },
        { rule(1, "block", { { "urlFilter", "||*ads" } }), "||*" },
        { rule(1, "block", { { "urlFilter", "a" }, { "regexFilter", "b" } }), "not both" },
        { rule(1, "block", { { "resourceTypes", "image" } }), "resourceTypes" },
        { rule(1, "block", { { "resourceTypes", json::array() } }), "resourceTypes" },
        { rule(1, "block", { { "resourceTypes", json::array({ "pictures" }) } }), "pictures" },
        { rule(1, "block", { { "requestDomains", json::array({ "Ads.Example" }) } }), "lower-case" },
        { rule(1, "block", { { "initiatorDomains", json::array({ 3 }) } }), "initiatorDomains" },
        { rule(1, "block", { { "domainType", "ours" } }), "domainType" },
        { rule(1, "block", { { "requestMethods", json::array({ "fetch" }) } }), "fetch" },
        { rule(1, "block", { { "isUrlFilterCaseSensitive", "yes" } }), "isUrlFilterCaseSensitive" },
        { rule(1, "block", { { "tabIds", json::array({ "1" }) } }), "tabIds" },
        { { { "id", 1 }, { "priority", 0 }, { "action", { { "type", "block" } } }, { "condition", json::object() } }, "priority" },
        { rule(1, "redirect", json::object()), "action.redirect" },
        { { { "id", 1 }, { "action", { { "type", "redirect" }, { "redirect", { { "url", "/relative" } } } } }, { "condition", json::object() } }, "absolute" },
        { { { "id", 1 }, { "action", { { "type", "redirect" }, { "redirect", { { "extensionPath", "x.png" } } } } }, { "condition", json::object() } }, "extensionPath" },
        { rule(1, "allowAllRequests", { { "resourceTypes", json::array({ "image" }) } }), "allowAllRequests" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.rule.dump());
        auto problem = checkNetRule(entry.rule);
        // Stops the test here on a missing message, because the next line dereferences the
        // optional.
        ASSERT_TRUE(problem);
        // Only a fragment is searched for, so the wording may change as long as the field or bad
        // value stays in it.
        EXPECT_NE(problem->find(entry.mentions), std::string::npos) << *problem;
    }
}

// WebKit walks its list from top to bottom, and ignore-previous-rules cancels what matched above
// it. An allow must therefore come after every block it beats and before any block that beats it.
TEST(NetRuleTest, theListIsOrderedSoThatWebKitsLastMatchGivesChromesPrecedence)
{
    // Given strongest first; WebKit must see the weakest first.
    auto only = [](const char* filter) { return json { { "urlFilter", filter }, { "resourceTypes", json::array({ "script" }) } }; };
    // Three rules share priority 5, so the action type alone ranks them: allow over block over
    // upgradeScheme. Rule 4 has priority 1 and must come out first. Limiting them to scripts
    // avoids the extra child-frame entry that default types would add.
    std::vector<json> rules {
        rule(1, "allow", only("a"), 5),
        rule(2, "block", only("b"), 5),
        rule(3, "upgradeScheme", only("c"), 5),
        rule(4, "block", only("d"), 1),
    };
    auto translation = translateNetRules(rules, "vantrel-extension://x");
    EXPECT_TRUE(translation.skipped.empty());
    std::vector<std::string> order;
    // The one-letter filter tells which rule an entry came from; c shows up twice because an
    // upgrade yields two entries.
    for (const auto& entry : translation.webKitRules)
        order.push_back(entry["trigger"]["url-filter"].get<std::string>() + ":" + entry["action"]["type"].get<std::string>());
    // The upgrade lifts the weaker block before it acts.
    EXPECT_EQ(order, (std::vector<std::string> { "d:block", "c:ignore-previous-rules", "c:make-https", "b:block", "a:ignore-previous-rules" }));
}

// Checks how resource types, domains and party become trigger fields, and when one rule has to be
// split into several entries.
TEST(NetRuleTest, conditionsBecomeTriggerFields)
{
    json condition = {
        { "urlFilter", "ads" },
        { "resourceTypes", json::array({ "image", "script", "sub_frame" }) },
        { "initiatorDomains", json::array({ "news.example" }) },
        { "domainType", "thirdParty" },
    };
    auto translation = translateNetRules({ rule(1, "block", condition) }, "vantrel-extension://x");
    // All fields of a trigger must hold together, so the child-frame limit needed for sub_frame
    // cannot share an entry with image and script.
    ASSERT_EQ(translation.webKitRules.size(), 2u);
    json first = translation.webKitRules[0]["trigger"];
    EXPECT_EQ(first["resource-type"], json::array({ "image", "svg-document", "script" }));
    // The leading * makes WebKit match subdomains as well, as Chrome does for initiatorDomains.
    EXPECT_EQ(first["if-domain"], json::array({ "*news.example" }));
    EXPECT_EQ(first["load-type"], json::array({ "third-party" }));
    json frames = translation.webKitRules[1]["trigger"];
    EXPECT_EQ(frames["resource-type"], (json::array({ "document" })));
    EXPECT_EQ(frames["load-context"], (json::array({ "child-frame" })));

    // Chrome's default leaves the main frame out; requestDomains become one
    // host-anchored expression each.
    json domains = rule(2, "block", { { "requestDomains", json::array({ "a.example", "b.example" }) } });
    translation = translateNetRules({ domains }, "vantrel-extension://x");
    // Two domains, each for subresources and for child frames.
    ASSERT_EQ(translation.webKitRules.size(), 4u);
    // WebKit's document type covers the main frame too, so an entry of that type without the
    // child-frame context would also block top-level pages.
    for (const auto& entry : translation.webKitRules) {
        if (entry["trigger"]["resource-type"] == json::array({ "document" }))
            EXPECT_EQ(entry["trigger"]["load-context"], json::array({ "child-frame" }));
        else
            EXPECT_EQ(entry["trigger"].count("load-context"), 0u);
    }
    EXPECT_EQ(translation.webKitRules[0]["trigger"]["url-filter"], "^[^:]+://+([^/]*\\.)?a\\.example[:/]");
}

// Sorts fifteen rules by destination: the WebKit list, the carried rules or the skipped ones with
// a reason.
TEST(NetRuleTest, formsWebKitCannotCarryGoToTheWebProcessAndTheRestIsLeftOutWithItsReason)
{
    auto redirect = [](int id, json target, json condition = json::object()) {
        return json { { "id", id }, { "action", { { "type", "redirect" }, { "redirect", std::move(target) } } }, { "condition", std::move(condition) } };
    };
    json headers = { { "id", 1 }, { "action", { { "type", "modifyHeaders" }, { "requestHeaders", json::array() } } }, { "condition", json::object() } };
    json answerHeaders = { { "id", 10 },
        { "action", { { "type", "modifyHeaders" }, { "responseHeaders", json::array({ { { "header", "x" }, { "operation", "remove" } } }) } } },
        { "condition", json::object() } };
    // The value holds a line break, which would split the header line in two; rule 11 is expected
    // among the skipped.
    json badHeader = { { "id", 11 },
        { "action", { { "type", "modifyHeaders" }, { "requestHeaders", json::array({ { { "header", "x-a" }, { "operation", "set" }, { "value", "a\r\nb" } } }) } } },
        { "condition", json::object() } };
    // Rules 3 and 4 use alternation and counted repetition, which WebKit's patterns lack, while
    // the \d of rule 7 can be rewritten as [0-9]. Rule 6 has both an address filter and a request
    // domain, but a trigger has a single url-filter. Rule 15 has an unclosed group and cannot be
    // carried either.
    std::vector<json> rules {
        headers,
        redirect(2, { { "regexSubstitution", "\\1" } }, { { "regexFilter", "(a)" } }),
        rule(3, "block", { { "regexFilter", "ads|banners" } }),
        rule(4, "block", { { "regexFilter", "a{3}" } }),
        rule(5, "block", { { "tabIds", json::array({ 4 }) } }),
        rule(6, "block", { { "urlFilter", "|https://a/" }, { "requestDomains", json::array({ "a" }) } }),
        rule(7, "block", { { "regexFilter", "/ad[0-9]+\\d" } }),
        redirect(8, { { "url", "https://example.org/" } }),
        rule(9, "block", { { "requestMethods", json::array({ "post" }) } }),
        answerHeaders,
        badHeader,
        redirect(12, { { "url", "javascript://alert(1)" } }),
        redirect(13, { { "extensionPath", "/secret.js" } }),
        redirect(14, { { "extensionPath", "/open/a.js" } }),
        rule(15, "block", { { "regexFilter", "a(" } }),
    };
    // The callback decides which extension files a redirect may lead to. Calling rfind from
    // position 0 is a prefix test, so /open/a.js passes and /secret.js puts rule 13 among the
    // skipped.
    auto translation = translateNetRules(rules, "vantrel-extension://x", false, [](const std::string& path) { return path.rfind("/open/", 0) == 0; });
    std::vector<int> skipped;
    for (const auto& entry : translation.skipped) {
        skipped.push_back(entry.ruleID);
        EXPECT_FALSE(entry.reason.empty());
    }
    // Sorted because only membership is checked here, not the order in which rules were skipped.
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (std::vector<int> { 1, 10, 11, 12, 13, 15 }));
    std::vector<int> carried;
    for (const auto& entry : translation.carried)
        carried.push_back(entry["id"].get<int>());
    std::sort(carried.begin(), carried.end());
    // Six skipped, eight carried and rule 7 in the WebKit list account for all fifteen rules.
    EXPECT_EQ(carried, (std::vector<int> { 2, 3, 4, 5, 6, 8, 9, 14 }));
    // Rule 7, for subresources and for child frames.
    ASSERT_EQ(translation.webKitRules.size(), 2u);
    EXPECT_EQ(translation.webKitRules[0]["trigger"]["url-filter"], "/ad[0-9]+[0-9]");
    // An inline flag such as (?i) gives a reason; nullopt on the next line means that WebKit can
    // take the expression.
    EXPECT_EQ(unsupportedRegexReason("(?i)ads").has_value(), true);
    EXPECT_EQ(unsupportedRegexReason("^https?://ads\\.[a-z]+/"), std::nullopt);
}

// A block in the WebKit list would stop the request before a carried redirect could act, so the
// redirect also leaves an ignore-previous-rules entry with its own condition.
TEST(NetRuleTest, aRedirectLiftsTheWeakerBlocksOfTheListWhereWebKitCanSayItsCondition)
{
    auto only = [](const char* filter) { return json { { "urlFilter", filter }, { "resourceTypes", json::array({ "script" }) } }; };
    json swap = { { "id", 2 }, { "priority", 3 }, { "action", { { "type", "redirect" }, { "redirect", { { "url", "https://b.example/x.js" } } } } },
        { "condition", only("a") } };
    // Bound to the POST method, this allow gets no WebKit entry and must appear among the carried
    // rules instead.
    json posted = rule(3, "allow", { { "urlFilter", "a" }, { "requestMethods", json::array({ "post" }) } }, 4);
    auto translation = translateNetRules({ rule(1, "block", only("a"), 1), swap, posted, rule(4, "allow", only("z"), 2) }, "vantrel-extension://x");
    std::vector<std::string> order;
    for (const auto& entry : translation.webKitRules)
        order.push_back(entry["trigger"]["url-filter"].get<std::string>() + ":" + entry["action"]["type"].get<std::string>());
    // Weakest first: the block at priority 1, the allow for z at 2, then the entry left by the
    // redirect at 3, which lifts the block on a.
    EXPECT_EQ(order, (std::vector<std::string> { "a:block", "z:ignore-previous-rules", "a:ignore-previous-rules" }));
    // The module gets the redirect, the method-bound allow, and no allow
    // weaker than its weakest rule.
    std::vector<int> carried;
    for (const auto& entry : translation.carried)
        carried.push_back(entry["id"].get<int>());
    // The redirect at priority 3 is the weakest rule the module decides. The allow for z at 2
    // could never overrule it and is left out, while the allow at 4 can and is kept.
    EXPECT_EQ(carried, (std::vector<int> { 2, 3 }));
}
}
}
