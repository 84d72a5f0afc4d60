#include "web/BuiltinRules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <set>

namespace vantrel {
namespace {

TEST(BuiltinRulesTest, blockedHostsAreTheDistinctHostTablesEntriesWithoutPathsInByteOrder)
{
    auto hosts = BuiltinRules::blockedHosts();
    EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
    EXPECT_EQ(std::set<std::string>(hosts.begin(), hosts.end()).size(), hosts.size());
    for (const auto& host : hosts)
        EXPECT_TRUE(std::regex_match(host, std::regex("[a-z0-9.-]+"))) << host;
    // "doubleclick.net" is listed as an ad host and again as a subdomain's
    // parent elsewhere; "facebook.com/tr" names a path, not a host.
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), "doubleclick.net"), 1);
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), "facebook.com/tr"), 0);
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), "facebook.com"), 0);
}

TEST(BuiltinRulesTest, theRuleListHasOneRulePerHostEndpointAndScriptThenTheHidingRule)
{
    auto rules = nlohmann::json::parse(BuiltinRules::rulesJSON());
    size_t hosts = BuiltinRules::blockedHosts().size();
    size_t endpoints = BuiltinRules::trackerURLPatterns().size();
    size_t scripts = BuiltinRules::scriptPathPatterns().size();
    ASSERT_EQ(rules.size(), hosts + endpoints + scripts + 1);
    EXPECT_EQ(rules[0]["trigger"]["load-type"], nlohmann::json::array({ "third-party" }));
    EXPECT_FALSE(rules[hosts]["trigger"].contains("load-type"));
    EXPECT_EQ(rules[hosts + endpoints]["trigger"]["load-type"], nlohmann::json::array({ "third-party" }));
    auto hiding = rules.back();
    EXPECT_EQ(hiding["action"]["type"], "css-display-none");
    EXPECT_TRUE(hiding["action"]["selector"].get<std::string>().starts_with("ins.adsbygoogle, [id^=\"div-gpt-ad\"], "));
    EXPECT_EQ(BuiltinRules::rulesJSON().find('\n'), std::string::npos);
}

TEST(BuiltinRulesTest, aHostRuleMatchesTheHostAndItsSubdomainsOnly)
{
    auto rules = nlohmann::json::parse(BuiltinRules::rulesJSON());
    auto hosts = BuiltinRules::blockedHosts();
    auto found = std::find(hosts.begin(), hosts.end(), "doubleclick.net");
    ASSERT_NE(found, hosts.end());
    std::regex filter(rules[found - hosts.begin()]["trigger"]["url-filter"].get<std::string>());
    struct Case {
        const char* url;
        bool blocked;
    };
    for (auto [url, blocked] : {
             Case { "https://doubleclick.net/x", true },
             Case { "http://ad.doubleclick.net:8080/x", true },
             Case { "wss://stats.g.doubleclick.net/", true },
             Case { "https://notdoubleclick.net/x", false },
             Case { "https://doubleclick.net.example/x", false },
         })
        EXPECT_EQ(std::regex_search(url, filter), blocked) << url;
}

TEST(BuiltinRulesTest, theHashIsFnv1aInBaseThirtySix)
{
    EXPECT_EQ(BuiltinRules::base36(BuiltinRules::fnv1a64("")), BuiltinRules::base36(14695981039346656037ull));
    EXPECT_EQ(BuiltinRules::base36(0), "0");
    EXPECT_EQ(BuiltinRules::base36(35), "z");
    EXPECT_EQ(BuiltinRules::base36(36), "10");
    // FNV-1a 64 of "a" is af63dc4c8601ec8c.
    EXPECT_EQ(BuiltinRules::fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(BuiltinRules::rulesHash(), BuiltinRules::base36(BuiltinRules::fnv1a64(BuiltinRules::rulesJSON())));
}

TEST(BuiltinRulesTest, anyTableChangeGivesAnotherText)
{
    auto hosts = BuiltinRules::blockedHosts();
    auto base = BuiltinRules::makeRulesJSON(hosts, BuiltinRules::trackerURLPatterns(), BuiltinRules::scriptPathPatterns(), BuiltinRules::cosmeticSelectors());
    EXPECT_EQ(base, BuiltinRules::rulesJSON());
    hosts.pop_back();
    auto changed = BuiltinRules::makeRulesJSON(hosts, BuiltinRules::trackerURLPatterns(), BuiltinRules::scriptPathPatterns(), BuiltinRules::cosmeticSelectors());
    EXPECT_NE(BuiltinRules::base36(BuiltinRules::fnv1a64(base)), BuiltinRules::base36(BuiltinRules::fnv1a64(changed)));
}

}
}
