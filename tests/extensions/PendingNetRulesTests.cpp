// The compact form the web processes decide with while an extension's
// lists are compiled: the compiled lists' semantics (priority, allow over
// block, allowAllRequests, resource types, domain types, initiator and
// request domains, urlFilter anchors, separators and case), the rules it
// leaves to other paths, and damaged files.
#include "extensions/DeclarativeNetRules.h"
#include "extensions/NetRuleMatcher.h"
#include "extensions/PendingNetRules.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace vantrel {
namespace {

using nlohmann::json;

json rule(int id, int priority, const char* type, json condition)
{
    return { { "id", id }, { "priority", priority }, { "action", { { "type", type } } }, { "condition", std::move(condition) } };
}

std::vector<json> tableRules()
{
    return {
        rule(1, 1, "block", { { "urlFilter", "||ads.example^" } }),
        rule(2, 2, "allow", { { "urlFilter", "||ads.example/ok/" } }),
        rule(3, 3, "block", { { "urlFilter", "||ads.example/strong/" } }),
        rule(4, 1, "block", { { "urlFilter", "|http://exact.example/x|" } }),
        rule(5, 1, "block", { { "urlFilter", "/banner/*^ad^" }, { "initiatorDomains", json::array({ "news.example" }) } }),
        rule(6, 1, "block", { { "requestDomains", json::array({ "tracker.net" }) }, { "excludedRequestDomains", json::array({ "good.tracker.net" }) } }),
        rule(7, 1, "block", { { "urlFilter", "||pixel-stats.fr^" }, { "domainType", "thirdParty" } }),
        rule(8, 1, "block", { { "urlFilter", "/Track.JS" }, { "isUrlFilterCaseSensitive", true } }),
        rule(9, 1, "block", { { "urlFilter", "||fonts.example^" }, { "resourceTypes", json::array({ "font" }) } }),
        rule(10, 1, "block", { { "urlFilter", "||cdn.example^" }, { "excludedInitiatorDomains", json::array({ "friend.example" }) } }),
        rule(11, 5, "allowAllRequests", { { "urlFilter", "||safe.example^" }, { "resourceTypes", json::array({ "main_frame" }) } }),
        rule(12, 1, "block", { { "urlFilter", "&adslot=" } }),
        rule(13, 1, "block", { { "urlFilter", "*" }, { "initiatorDomains", json::array({ "everything.example" }) } }),
        rule(14, 1, "block", { { "regexFilter", "^https://regex\\.example/" } }),
        { { "id", 15 }, { "priority", 1 }, { "action", { { "type", "redirect" }, { "redirect", { { "url", "https://example.org/" } } } } },
            { "condition", { { "urlFilter", "||moved.example^" } } } },
        rule(16, 1, "block", { { "urlFilter", "||methods.example^" }, { "requestMethods", json::array({ "post" }) } }),
    };
}

std::string hostOf(const std::string& address)
{
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    std::string host = uri && g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
    if (uri)
        g_uri_unref(uri);
    return host;
}

// "block", "allow" or "" (no rule).
std::string verdictOf(const PendingNetRules& form, const std::string& url, const char* type, const std::string& page)
{
    CarriedRequest request;
    request.url = url;
    request.types = { type };
    request.pageURL = page;
    auto verdict = form.decide(request, hostOf(url), hostOf(page));
    return verdict ? (verdict->allow ? "allow" : "block") : "";
}

TEST(PendingNetRulesTest, theFormDecidesAsTheCompiledListsDo)
{
    auto built = buildPendingNetRules(tableRules());
    EXPECT_EQ(built.rules, 13u);
    EXPECT_EQ(built.regexRules, 1u);
    EXPECT_EQ(built.carriedRules, 2u);
    // Only "*" has no token: every request looks at it.
    EXPECT_EQ(built.unindexed, 1u);
    auto form = PendingNetRules::fromBytes(built.bytes);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->ruleCount(), 13u);
    const std::string site = "https://site.example/page";
    struct Case {
        const char* url;
        const char* type;
        std::string page;
        const char* expected;
    } cases[] = {
        { "https://ads.example/x.js", "script", site, "block" },
        { "https://sub.ads.example/x.js", "script", site, "block" },
        { "https://ADS.example/x.js", "script", site, "block" },
        { "https://badads.example/x.js", "script", site, "" },
        { "https://ads.example.com/x.js", "script", site, "" },
        { "https://ads.example:8080/x.js", "script", site, "block" },
        // Chrome's default types leave the main frame out.
        { "https://ads.example/", "main_frame", "https://ads.example/", "" },
        { "https://ads.example/ok/1.js", "script", site, "allow" },
        { "https://ads.example/strong/1.js", "script", site, "block" },
        { "http://exact.example/x", "image", site, "block" },
        { "http://exact.example/xy", "image", site, "" },
        { "https://exact.example/x", "image", site, "" },
        { "https://cdn.news.example/banner/a/ad/1.png", "image", "https://news.example/", "block" },
        { "https://cdn.news.example/banner/a/ad", "image", "https://www.news.example/", "block" },
        { "https://cdn.news.example/banner/a/ads/1.png", "image", "https://news.example/", "" },
        { "https://cdn.news.example/banner/a/ad/1.png", "image", "https://other.example/", "" },
        { "https://x.tracker.net/p", "ping", site, "block" },
        { "https://tracker.net/p", "ping", site, "block" },
        { "https://good.tracker.net/p", "ping", site, "" },
        { "https://tracker.network/p", "ping", site, "" },
        { "https://pixel-stats.fr/p.gif", "image", site, "block" },
        { "https://pixel-stats.fr/p.gif", "image", "https://www.pixel-stats.fr/", "" },
        { "https://a.example/Track.JS", "script", site, "block" },
        { "https://a.example/track.js", "script", site, "" },
        { "https://fonts.example/f.woff", "font", site, "block" },
        { "https://fonts.example/f.css", "stylesheet", site, "" },
        { "https://cdn.example/lib.js", "script", "https://friend.example/", "" },
        { "https://cdn.example/lib.js", "script", "https://other.example/", "block" },
        // The page's allowAllRequests rule is stronger than any block.
        { "https://ads.example/strong/1.js", "script", "https://safe.example/home", "allow" },
        { "https://feed.example/list?x=1&adslot=4", "xmlhttprequest", site, "block" },
        { "https://anything.example/a.js", "script", "https://everything.example/", "block" },
        // Left to the compiled lists and to the carried rules.
        { "https://regex.example/a.js", "script", site, "" },
        { "https://moved.example/a.js", "script", site, "" },
        { "https://methods.example/a.js", "script", site, "" },
        { "https://site.example/app.js", "script", site, "" },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(verdictOf(*form, entry.url, entry.type, entry.page), entry.expected) << entry.url << " from " << entry.page;
}

TEST(PendingNetRulesTest, aDamagedOrHostileFileGivesNoRuleAndNoCrash)
{
    std::string bytes = buildPendingNetRules(tableRules()).bytes;
    // Cut short, wrong header, an empty file: refused.
    EXPECT_FALSE(PendingNetRules::fromBytes(bytes.substr(0, bytes.size() - 8)));
    EXPECT_FALSE(PendingNetRules::fromBytes(std::string()));
    EXPECT_FALSE(PendingNetRules::fromBytes(std::string(bytes.size(), '\xff')));
    std::string renamed = bytes;
    renamed[0] = 'X';
    EXPECT_FALSE(PendingNetRules::fromBytes(renamed));
    // Bytes changed anywhere: refused, or read with checks (a rule's
    // offsets, counts and numbers out of bounds give no rule).
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = bytes;
        for (int flips = 0; flips < 1 + round % 4; ++flips) {
            size_t at = random() % damaged.size();
            damaged[at] = static_cast<char>(random() % 256);
        }
        // A count, offset or number made huge.
        size_t word = (random() % (damaged.size() / 4)) * 4;
        if (round % 3 == 0)
            std::memset(&damaged[word], 0xff, 4);
        auto form = PendingNetRules::fromBytes(damaged);
        if (!form)
            continue;
        for (const char* url : { "https://ads.example/x.js", "https://x.tracker.net/p", "https://cdn.news.example/banner/a/ad/1.png" })
            verdictOf(*form, url, "script", "https://news.example/");
    }
    // A file on disk: a missing, a foreign and a damaged one give none; a
    // sound one is mapped and decides.
    char* folder = g_dir_make_tmp("vantrel-pending-XXXXXX", nullptr);
    std::string path = std::string(folder) + "/form.bin";
    EXPECT_FALSE(PendingNetRules::open(path));
    std::ofstream(path, std::ios::binary) << "{\"not\": \"a form\"}";
    EXPECT_FALSE(PendingNetRules::open(path));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    auto form = PendingNetRules::open(path);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->identity().empty());
    EXPECT_EQ(form->identity(), PendingNetRules::identityOf(path));
    EXPECT_EQ(verdictOf(*form, "https://ads.example/x.js", "script", "https://site.example/"), "block");
    form.reset();
    g_remove(path.c_str());
    g_rmdir(folder);
    g_free(folder);
}


// The web process's matcher: the form named in a state decides with the
// carried rules of its extension, in Chrome's precedence, until a state
// names it no more.
TEST(PendingNetRulesTest, theWebProcessDecidesWithTheFormUntilTheStateDropsIt)
{
    char* folder = g_dir_make_tmp("vantrel-pending-XXXXXX", nullptr);
    std::string path = std::string(folder) + "/form.bin";
    std::ofstream(path, std::ios::binary) << buildPendingNetRules(tableRules()).bytes;
    const std::string origin = "vantrel-extension://ext";
    auto carried = [&](json given) {
        auto made = carriedRule(given, origin, {});
        EXPECT_TRUE(made.rule) << made.reason;
        return made.rule.value_or(json());
    };
    json redirect = { { "id", 20 }, { "priority", 1 }, { "action", { { "type", "redirect" }, { "redirect", { { "url", "https://example.org/swap.js" } } } } },
        { "condition", { { "urlFilter", "||ads.example/swap.js" } } } };
    json strongerAllow = rule(21, 9, "allow", { { "urlFilter", "/lifted/" } });
    json state = {
        { "extensions", json::array({ { { "origin", origin }, { "rules", json::array({ carried(redirect), carried(strongerAllow) }) } } }) },
        { "pending", json::array({ { { "origin", origin }, { "file", path } }, { { "origin", origin }, { "file", "relative/form.bin" } } }) },
        { "pages", { { "7", 3 } } },
    };
    NetRuleMatcher matcher;
    ASSERT_TRUE(matcher.load(state.dump()));
    EXPECT_TRUE(matcher.hasRules());
    auto decide = [&](const std::string& url) {
        CarriedRequest request;
        request.url = url;
        request.types = { "script" };
        request.pageURL = "https://site.example/";
        return matcher.decide(request);
    };
    EXPECT_TRUE(decide("https://ads.example/x.js").block);
    // The form's block outranks the carried redirect of the same priority;
    // the carried allow of a higher priority outranks the form's block.
    EXPECT_TRUE(decide("https://ads.example/swap.js").block);
    EXPECT_FALSE(decide("https://ads.example/swap.js").redirect);
    EXPECT_FALSE(decide("https://ads.example/lifted/x.js").block);
    EXPECT_FALSE(decide("https://site.example/app.js").block);
    // Sent again (a page's table, the same rules): the form holds.
    ASSERT_TRUE(matcher.load(json({ { "pages", { { "7", 3 } } } }).dump()));
    EXPECT_TRUE(decide("https://ads.example/x.js").block);
    ASSERT_TRUE(matcher.load(state.dump()));
    EXPECT_TRUE(decide("https://ads.example/x.js").block);
    // The lists are in: the state names no form.
    state["pending"] = json::array();
    ASSERT_TRUE(matcher.load(state.dump()));
    EXPECT_FALSE(decide("https://ads.example/x.js").block);
    EXPECT_EQ(decide("https://ads.example/swap.js").redirect.value_or(""), "https://example.org/swap.js");
    // A form of another extension alone, and a wrongly typed list.
    ASSERT_TRUE(matcher.load(json({ { "extensions", json::array() }, { "pending", json::array({ { { "origin", "vantrel-extension://other" }, { "file", path } } }) } }).dump()));
    EXPECT_TRUE(decide("https://ads.example/x.js").block);
    EXPECT_TRUE(matcher.load(json({ { "pending", "form.bin" } }).dump()));
    EXPECT_FALSE(matcher.hasRules());
    EXPECT_FALSE(decide("https://ads.example/x.js").block);
    g_remove(path.c_str());
    g_rmdir(folder);
    g_free(folder);
}

}
}
