// The rules the web process module applies: Chrome's precedence between an
// extension's rules, redirects of every form and where they may lead,
// request header changes, method- and tab-bound rules, and state texts a
// hostile or damaged message gives.
#include "extensions/DeclarativeNetRules.h"
#include "extensions/NetRuleMatcher.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using nlohmann::json;

json carried(json rule)
{
    auto made = carriedRule(rule, "vantrel-extension://ext", [](const std::string& path) { return path == "/swap.js"; });
    EXPECT_TRUE(made.rule) << made.reason;
    return made.rule.value_or(json());
}

json action(const char* type, json extra = json::object())
{
    extra["type"] = type;
    return extra;
}

json rule(int id, int priority, json action, json condition)
{
    return { { "id", id }, { "priority", priority }, { "action", std::move(action) }, { "condition", std::move(condition) } };
}

std::string state(const std::vector<json>& rules, json pages = { { "7", 3 } })
{
    json list = json::array();
    for (const auto& entry : rules)
        list.push_back(carried(entry));
    json extension = { { "origin", "vantrel-extension://ext" }, { "rules", list } };
    json made = json::object();
    made["extensions"] = json::array({ extension });
    made["pages"] = std::move(pages);
    return made.dump();
}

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

TEST(NetRuleMatcherTest, theStrongestRuleDecidesAndRedirectsLeadWhereTheRuleSays)
{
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
    EXPECT_EQ(matcher.ruleCount(), rules.size());
    EXPECT_EQ(matcher.tabOfPage(7), 3);
    EXPECT_EQ(matcher.tabOfPage(8), std::nullopt);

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

TEST(NetRuleMatcherTest, headerChangesGiveWayToAStrongerAllowAndTheStrongestChangeOfAHeaderHolds)
{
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
    ASSERT_EQ(outcome.headers.size(), 3u);
    EXPECT_EQ(outcome.headers[0].header, "x-marque");
    EXPECT_EQ(outcome.headers[0].value, "forte");
    EXPECT_EQ(outcome.headers[1].operation, "remove");
    EXPECT_EQ(outcome.headers[2].header, "accept-language");
    EXPECT_TRUE(matcher.decide(request("http://site.example/h/allowed")).headers.empty());

    // Header changes Chrome refuses are left out with their reason.
    for (const auto& change : { json { { "header", "x a" }, { "operation", "set" }, { "value", "1" } }, json { { "header", "x-a" }, { "operation", "set" }, { "value", "1\n2" } },
             json { { "header", "x-a" }, { "operation", "append" }, { "value", "1" } }, json { { "header", "x-a" }, { "operation", "drop" } } }) {
        SCOPED_TRACE(change.dump());
        auto made = carriedRule(rule(9, 1, headers(json::array({ change })), json::object()), "vantrel-extension://ext", {});
        EXPECT_FALSE(made.rule);
        EXPECT_NE(made.reason.find("requestHeaders"), std::string::npos);
    }
}

TEST(NetRuleMatcherTest, damagedOrHostileStatesGiveNoRuleAndNoCrash)
{
    NetRuleMatcher matcher;
    ASSERT_TRUE(matcher.load(state({ rule(1, 1, action("block"), { { "urlFilter", "/x" } }) })));
    const std::string texts[] = {
        "",
        "[1,2",
        std::string(100000, '['),
        R"({"extensions": 5})",
        R"({"extensions": [{"rules": [{"action": "block", "regex": "a("}, {"action": "redirect", "redirect": 3}, {"action": "block", "forms": [7]},
            {"action": "explode"}, {"action": "modifyHeaders", "headers": [{"header": "a b", "operation": "set", "value": "1"}]}]}], "pages": {"x": 1, "2": "y"}})",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        matcher.load(text);
        EXPECT_FALSE(matcher.decide(request("http://site.example/x")).block);
        EXPECT_EQ(matcher.tabOfPage(7), std::nullopt);
    }
    // A pages-only message keeps the rules.
    ASSERT_TRUE(matcher.load(state({ rule(1, 1, action("block"), { { "urlFilter", "/x" } }) })));
    ASSERT_TRUE(matcher.load(R"({"pages": {"9": 4}})"));
    EXPECT_EQ(matcher.tabOfPage(9), 4);
    EXPECT_TRUE(matcher.decide(request("http://site.example/x", "script", "get", 4)).block);
}

}
}
