/*
 * Follows the built-in blocking rules from their tables to a filter that WebKit accepts. The host
 * tables are merged into one sorted list, which becomes a JSON rule text together with the URL
 * patterns and the hiding selectors, and a hash of that text names the compiled filter. The order
 * matters throughout: a host's position in the merged list is also the position of its rule. The
 * tests share no state, and some pin exact table sizes, so editing a table means updating those
 * numbers too.
 */
#include "web/BuiltinRules.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport.h"

#include <webkit/webkit.h>

#include <map>
#include <regex>
#include <set>

namespace vantrel {
namespace {

TEST(BuiltinRulesTest, blockedHostsAreTheDistinctHostTablesEntriesWithoutPathsInByteOrder)
{
    auto hosts = BuiltinRules::blockedHosts();
    EXPECT_TRUE(std::is_sorted(hosts.begin(), hosts.end()));
    // A set drops duplicates, so equal sizes mean that no host occurs twice.
    EXPECT_EQ(std::set<std::string>(hosts.begin(), hosts.end()).size(), hosts.size());
    for (const auto& host : hosts)
        EXPECT_TRUE(std::regex_match(host, std::regex("[a-z0-9.-]+"))) << host;
    // "pubmatic.com" is listed as an ad host and again as a header-bidding
    // partner; "facebook.com/tr" names a path, not a host.
    auto listed = [](std::span<const char* const> table, std::string_view host) { return std::count(table.begin(), table.end(), host); };
    // These two assertions guard the example: if the host stood in only one table, finding it once
    // in the merged list would prove nothing about duplicates.
    ASSERT_EQ(listed(BuiltinRules::adHosts(), "pubmatic.com"), 1);
    ASSERT_EQ(listed(BuiltinRules::extraBlockEntries(), "pubmatic.com"), 1);
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), "pubmatic.com"), 1);
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), "facebook.com/tr"), 0);
    // An entry with a path is left out whole. Cutting it down to its host would block the entire
    // site.
    EXPECT_EQ(std::count(hosts.begin(), hosts.end(), "facebook.com"), 0);
}

TEST(BuiltinRulesTest, theRuleListHasOneRulePerHostEndpointAndScriptThenTheHidingRule)
{
    auto rules = nlohmann::json::parse(BuiltinRules::rulesJSON());
    // The three sizes give the borders between the groups: hosts start at 0, endpoints at hosts,
    // scripts at hosts + endpoints, and the hiding rule is last.
    size_t hosts = BuiltinRules::blockedHosts().size();
    size_t endpoints = BuiltinRules::trackerURLPatterns().size();
    size_t scripts = BuiltinRules::scriptPathPatterns().size();
    ASSERT_EQ(rules.size(), hosts + endpoints + scripts + 1);
    EXPECT_EQ(rules[0]["trigger"]["load-type"], nlohmann::json::array({ "third-party" }));
    // Endpoint rules have no load-type, so they also apply to requests a site makes to itself,
    // unlike the host and script rules.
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
    auto found = std::find(hosts.begin(), hosts.end(), "adnxs.com");
    ASSERT_NE(found, hosts.end());
    // The index in the sorted host list is used directly as the index of the rule.
    std::regex filter(rules[found - hosts.begin()]["trigger"]["url-filter"].get<std::string>());
    // The cases cover a bare host, a subdomain with a port and a websocket address, then two near
    // misses: a longer name ending in the same letters, and the host used as the start of another
    // domain.
    struct Case {
        const char* url;
        bool blocked;
    };
    for (auto [url, blocked] : {
             Case { "https://adnxs.com/x", true },
             Case { "http://ib.adnxs.com:8080/x", true },
             Case { "wss://a.b.adnxs.com/", true },
             Case { "https://notadnxs.com/x", false },
             Case { "https://adnxs.com.example/x", false },
         })
        EXPECT_EQ(std::regex_search(url, filter), blocked) << url;
}

TEST(BuiltinRulesTest, theHashIsFnv1aInBaseThirtySix)
{
    // With no bytes to mix in, the hash stays at the FNV-1a 64 start value.
    EXPECT_EQ(BuiltinRules::base36(BuiltinRules::fnv1a64("")), BuiltinRules::base36(14695981039346656037ull));
    EXPECT_EQ(BuiltinRules::base36(0), "0");
    EXPECT_EQ(BuiltinRules::base36(35), "z");
    // Digits run from 0 to 9 and then a to z, so 35 is the last single digit and 36 becomes 1
    // times 36 plus 0.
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
    // hosts is a local copy, so dropping its last entry removes one rule from the second text and
    // leaves the tables alone.
    hosts.pop_back();
    auto changed = BuiltinRules::makeRulesJSON(hosts, BuiltinRules::trackerURLPatterns(), BuiltinRules::scriptPathPatterns(), BuiltinRules::cosmeticSelectors());
    EXPECT_NE(BuiltinRules::base36(BuiltinRules::fnv1a64(base)), BuiltinRules::base36(BuiltinRules::fnv1a64(changed)));
}

TEST(BuiltinRulesTest, theHostTablesHaveTheirSizesAndNoTableRepeatsAnEntry)
{
    struct Table {
        const char* name;
        std::span<const char* const> entries;
        size_t size;
    };
    for (auto [name, entries, size] : { Table { "ad", BuiltinRules::adHosts(), 157 }, Table { "tracker", BuiltinRules::trackerHosts(), 181 }, Table { "extra", BuiltinRules::extraBlockEntries(), 277 } }) {
        EXPECT_EQ(entries.size(), size) << name;
        // Keyed by std::string so that entries are compared by their text; the plain pointers
        // could differ for equal entries.
        std::map<std::string, int> seen;
        for (const char* entry : entries)
            ++seen[entry];
        for (const auto& [entry, count] : seen)
            EXPECT_EQ(count, 1) << entry << " repeats in the " << name << " table";
    }
    // Nine "host/path" entries, and the tables overlap by eleven hosts.
    auto extra = BuiltinRules::extraBlockEntries();
    EXPECT_EQ(std::count_if(extra.begin(), extra.end(), [](const char* entry) { return std::string_view(entry).find('/') != std::string_view::npos; }), 9);
    // The three tables hold 157 + 181 + 277 = 615 entries. Without the 9 that name a path 606
    // remain, and the 11 overlaps bring that to 595.
    EXPECT_EQ(BuiltinRules::blockedHosts().size(), 595u);
}

TEST(BuiltinRulesTest, aTableFileKeepsOnlyEntriesThatCanStandInARule)
{
    // Spaces and a carriage return around an entry are trimmed, and the last line counts without a
    // line break. An underscore is accepted in a path, while capitals, inner spaces, a leading dot
    // or dash, a backslash, a star and a path without a host each drop the line.
    auto entries = BuiltinRules::parseTable("# A comment\n\n  ads.example  \r\ntracker.example\n"
                                            "Upper.Example\nbad host.example\n.leading.example\n-dash.example\n"
                                            "back\\slash.example\nstar*.example\nexample.com/some_path/x\n/path-only\n"
                                            "# still a comment: with.dots.example\nlast.example");
    EXPECT_EQ(entries, (std::vector<std::string> { "ads.example", "tracker.example", "example.com/some_path/x", "last.example" }));
    EXPECT_TRUE(BuiltinRules::parseTable("").empty());
    EXPECT_TRUE(BuiltinRules::parseTable("# only a header\n").empty());
}

TEST(BuiltinRulesTest, theRuleTextCompilesInWebKit)
{
    test::TemporaryFolder folder;
    WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.path().c_str());
    // g_bytes_new copies the text, so the bytes do not depend on the string they came from.
    GBytes* bytes = g_bytes_new(BuiltinRules::rulesJSON().data(), BuiltinRules::rulesJSON().size());
    struct Outcome {
        bool done { false };
        bool compiled { false };
        std::string error;
    } outcome;
    webkit_user_content_filter_store_save(store, ("quilm.shield." + BuiltinRules::rulesHash()).c_str(), bytes, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* outcome = static_cast<Outcome*>(data);
            GError* error = nullptr;
            // The finish call returns either a filter, whose reference the callback has to
            // release, or an error, whose message is copied before it is freed.
            WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
            outcome->compiled = filter != nullptr;
            if (filter)
                webkit_user_content_filter_unref(filter);
            if (error) {
                outcome->error = error->message;
                g_error_free(error);
            }
            outcome->done = true;
        },
        &outcome);
    // Compilation is asynchronous and its callback arrives through the main loop, so the loop has
    // to run until done is set.
    ASSERT_TRUE(test::runUntil([&] { return outcome.done; }, 60));
    EXPECT_TRUE(outcome.compiled) << outcome.error;
    g_bytes_unref(bytes);
    g_object_unref(store);
}

}
}
