// The network rules' compiler: rulesets read as a stream with their faults
// counted, a long list cut into lists that decide together as the one long
// list would, static builds remembered by what they read, and the French
// line for what is left out.
#include "extensions/NetRuleCompiler.h"

#include "TestSupport.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <thread>

namespace vantrel {
namespace {

using nlohmann::json;

// Builds a rule for images only. The type is passed through unchecked, which lets a test make a
// malformed rule with "jump".
json rule(int id, const char* type, const std::string& urlFilter, int priority = 1)
{
    return { { "id", id }, { "priority", priority }, { "action", { { "type", type } } },
        { "condition", { { "urlFilter", urlFilter }, { "resourceTypes", json::array({ "image" }) } } } };
}

TEST(NetRuleCompilerTest, aRulesetIsReadRuleByRuleKeepingTheFirstOfEachIDAndCountingTheRest)
{
    // Each entry ends in one place: kept, malformed or over the limit. In the malformed row, 5,
    // "x", the rule with only an id and the "jump" rule make four, and rule 1 alone is kept. A
    // repeated id counts as malformed, and the first rule with that id stays.
    struct Case {
        const char* name;
        std::string text;
        size_t limit;
        std::vector<int> kept;
        size_t malformed;
        size_t overLimit;
        bool readable;
    } cases[] = {
        { "plain", json::array({ rule(1, "block", "/a/"), rule(2, "allow", "/b/") }).dump(), 10, { 1, 2 }, 0, 0, true },
        { "a repeated id", json::array({ rule(1, "block", "/a/"), rule(1, "block", "/b/"), rule(2, "block", "/c/") }).dump(), 10, { 1, 2 }, 1, 0, true },
        { "malformed rules and entries", "[" + rule(1, "block", "/a/").dump() + ", 5, \"x\", {\"id\": 2}, " + rule(3, "jump", "/c/").dump() + "]", 10, { 1 }, 4, 0, true },
        { "past the limit", json::array({ rule(1, "block", "/a/"), rule(2, "block", "/b/"), rule(3, "block", "/c/") }).dump(), 2, { 1, 2 }, 0, 1, true },
        { "no array", "{\"rules\": []}", 10, {}, 0, 0, false },
        { "broken text", "[" + rule(1, "block", "/a/").dump() + ", {\"id\": ", 10, {}, 0, 0, false },
        { "empty", "", 10, {}, 0, 0, false },
    };
    // In the broken row, rule 1 is complete before the text breaks off, yet nothing is kept: a
    // ruleset is taken whole or called unreadable.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto read = readNetRuleset(entry.text, entry.limit);
        std::vector<int> ids;
        for (const auto& kept : read.rules)
            ids.push_back(kept["id"].get<int>());
        EXPECT_EQ(ids, entry.kept);
        EXPECT_EQ(read.malformed, entry.malformed);
        EXPECT_EQ(read.overLimit, entry.overLimit);
        EXPECT_EQ(read.readable, entry.readable);
    }
}

// WebKit's decision for an address over several lists: in each list the
// last matching rule decides ("ignore-previous-rules" lifts what came
// before); a block in any list blocks.
bool blockedBy(const std::vector<json>& lists, const std::string& address)
{
    for (const auto& list : lists) {
        // Starts again for each list: a lift reaches only the blocks before it in its own list,
        // which is what makes cutting a list delicate.
        bool blocked = false;
        for (const auto& entry : list) {
            // The filter may match anywhere in the address. Resource types are not looked at,
            // which is enough here because rule() gives the same one to all rules.
            if (!std::regex_search(address, std::regex(entry["trigger"]["url-filter"].get<std::string>())))
                continue;
            std::string type = entry["action"]["type"];
            if (type == "block")
                blocked = true;
            else if (type == "ignore-previous-rules")
                blocked = false;
        }
        // One blocking list settles it; no later list can lift the block.
        if (blocked)
            return true;
    }
    return false;
}

// Compares the decisions of the cut lists with those of the uncut one, address by address, using
// blockedBy() for both.
TEST(NetRuleCompilerTest, aLongListIsCutIntoListsThatDecideAsTheLongListWould)
{
    // Blocks spread over every list; allow rules of every strength, the
    // strongest at the end, so they land in later lists than the blocks
    // they lift.
    std::vector<json> rules;
    int id = 0;
    // Ids 1 to 40 block "/b0/" to "/b39/" at priority 1. The closing slash keeps "/b3/" from
    // matching "/b31/".
    for (int index = 0; index < 40; ++index)
        rules.push_back(rule(++id, "block", "/b" + std::to_string(index) + "/"));
    rules.push_back(rule(++id, "allow", "/b3/ok", 2));
    rules.push_back(rule(++id, "allow", "/b31/ok", 2));
    // Priority 3 beats the allow of priority 2 above, so "/b3/ok" is free while "/b3/ok/again" is
    // blocked once more.
    rules.push_back(rule(++id, "block", "/b3/ok/again", 3));
    // Allows the very first block from the very end. With a plain cut, the block would sit in the
    // first list and its lift in the last, and "/b0/" would stay blocked.
    rules.push_back(rule(++id, "allow", "/b0/", 4));
    auto translation = translateNetRules(rules, "vantrel-extension://test");
    ASSERT_GT(translation.webKitRules.size(), 40u);

    // The uncut list, wrapped as the only one, so that blockedBy() can judge it the same way.
    std::vector<json> whole = { translation.webKitRules };
    auto texts = splitWebKitRules(translation.webKitRules, 8);
    // More than 40 entries at eight to a list need at least six lists, so this proves that a real
    // cut took place.
    ASSERT_GT(texts.size(), 4u);
    std::vector<json> lists;
    for (const auto& text : texts) {
        lists.push_back(json::parse(text));
        // The bound holds for the finished list, with whatever the cut adds to keep the decisions
        // the same.
        EXPECT_LE(lists.back().size(), 8u);
    }
    // The addresses cover a plain block, a lift, a block over a lift and no match at all.
    // "/b39/ok" stays blocked because the allow for "/b3/ok" does not match it.
    for (const char* address : { "http://a.test/b0/x", "http://a.test/b3/x", "http://a.test/b3/ok", "http://a.test/b3/ok/again", "http://a.test/b31/ok",
             "http://a.test/b39/x", "http://a.test/b39/ok", "http://a.test/free" }) {
        SCOPED_TRACE(address);
        EXPECT_EQ(blockedBy(lists, address), blockedBy(whole, address));
    }
    // The comparison above would also pass if both sides were wrong in the same way, so four
    // outcomes are fixed outright.
    EXPECT_TRUE(blockedBy(lists, "http://a.test/b39/x"));
    EXPECT_FALSE(blockedBy(lists, "http://a.test/b0/x"));
    EXPECT_FALSE(blockedBy(lists, "http://a.test/b3/ok"));
    EXPECT_TRUE(blockedBy(lists, "http://a.test/b3/ok/again"));

    // A list that fits is one list.
    EXPECT_EQ(splitWebKitRules(translation.webKitRules, 1000).size(), 1u);
    // No rules give no list, rather than one empty list.
    EXPECT_TRUE(splitWebKitRules(json::array()).empty());
}

// Follows one index file through several builds: written after the first, then met with the same
// input, with changed input and with damaged content.
TEST(NetRuleCompilerTest, aStaticBuildIsRememberedByWhatItReadAndTheChangingRulesBuildApart)
{
    test::TemporaryFolder folder;
    std::string file = joinPath(folder.path(), "ads.json");
    // The second rule with id 2 is there to be refused: the build reports one malformed rule and a
    // count of 2 for "ads".
    const std::string rules = json::array({ rule(1, "block", "/a/"), rule(2, "block", "/b/"), rule(2, "block", "/c/") }).dump();
    ASSERT_TRUE(writeAtomically(rules, file));
    NetRuleBuildRequest request;
    request.origin = "vantrel-extension://test";
    // The ruleset "lost" cannot be read. It is reported by its id and does not stop "ads" from
    // being built.
    request.rulesets = { { "ads", file, {} }, { "lost", "", {} } };
    request.indexFile = joinPath(folder.path(), "index.json");
    // Handed the checked rules once per build that reads them.
    int readAfresh = 0;
    request.checkedRules = [&](const std::vector<json>&, const std::atomic<bool>&) { ++readAfresh; };
    std::atomic<bool> cancelled { false };

    auto first = buildNetRules(request, cancelled);
    EXPECT_FALSE(first.fromIndex);
    EXPECT_EQ(readAfresh, 1);
    ASSERT_EQ(first.texts.size(), 1u);
    EXPECT_EQ(first.identifiers.size(), 1u);
    EXPECT_EQ(first.malformed, 1u);
    EXPECT_EQ(first.unreadable, std::vector<std::string>({ "lost" }));
    EXPECT_EQ(first.counts["ads"], 2u);
    // The index is written by the caller, not by buildNetRules; without this step the next build
    // would read the rules afresh.
    ASSERT_TRUE(writeAtomically(netRuleIndexEntry(first).dump(), request.indexFile));

    auto again = buildNetRules(request, cancelled);
    EXPECT_TRUE(again.fromIndex);
    // A build taken from the index brings identifiers but no texts. The malformed number and the
    // counts come from the index as well, since the rules are not read again.
    EXPECT_TRUE(again.texts.empty());
    EXPECT_EQ(again.identifiers, first.identifiers);
    EXPECT_EQ(again.malformed, 1u);
    EXPECT_EQ(again.counts["ads"], 2u);
    // The same rules written again (another file, other times) still take
    // the remembered lists.
    ASSERT_TRUE(writeAtomically(rules, file));
    auto rewritten = buildNetRules(request, cancelled);
    EXPECT_TRUE(rewritten.fromIndex);
    EXPECT_EQ(rewritten.identifiers, first.identifiers);
    // Still one: neither of the two builds from the index called the checkedRules hook.
    EXPECT_EQ(readAfresh, 1);

    // A rule switched off, or a changed file, is a new build.
    request.rulesets[0].disabled = { 2 };
    auto disabled = buildNetRules(request, cancelled);
    EXPECT_FALSE(disabled.fromIndex);
    EXPECT_EQ(readAfresh, 2);
    // The switched-off rule changes the lists, so they need other identifiers; the old ones would
    // stand for lists that still hold rule 2.
    EXPECT_NE(disabled.identifiers, first.identifiers);
    // Switched back on, so that the changed file is the only difference from the remembered input.
    request.rulesets[0].disabled.clear();
    ASSERT_TRUE(writeAtomically(json::array({ rule(1, "block", "/z/") }).dump(), file));
    EXPECT_FALSE(buildNetRules(request, cancelled).fromIndex);

    // A damaged index is a new build too.
    ASSERT_TRUE(writeAtomically("{\"input\": 3}", request.indexFile));
    // The index is valid JSON, but its "input" is a number. The build has to take that as no match
    // and read the rules, not fail.
    EXPECT_FALSE(buildNetRules(request, cancelled).fromIndex);

    // The changing rules are handed over in memory: no ruleset file and no index file are set, and
    // this build gives its texts directly.
    NetRuleBuildRequest changing;
    changing.part = NetRuleBuildRequest::Part::changingRules;
    changing.origin = request.origin;
    changing.rules = { rule(7, "block", "/d/") };
    auto dynamic = buildNetRules(changing, cancelled);
    ASSERT_EQ(dynamic.texts.size(), 1u);
    EXPECT_NE(dynamic.texts.front().find("/d/"), std::string::npos);

    std::atomic<bool> stopped { true };
    // The flag is already up when the build begins, so the result is marked as cancelled. A caller
    // has to look at that mark before using the rest.
    EXPECT_TRUE(buildNetRules(changing, stopped).cancelled);
}

TEST(NetRuleCompilerTest, theCarriedRulesComeAsTheTextOfTheirArrayFromEveryKindOfBuild)
{
    test::TemporaryFolder folder;
    std::string file = joinPath(folder.path(), "swaps.json");
    json redirect = { { "id", 2 }, { "action", { { "type", "redirect" }, { "redirect", { { "url", "https://example.org/empty.js" } } } } },
        { "condition", { { "urlFilter", "/lib.js" }, { "resourceTypes", json::array({ "script" }) } } } };
    // Still a redirect in spite of its name: only the id and the filter differ from the rule it
    // copies.
    json upgrade = redirect;
    upgrade["id"] = 3;
    upgrade["condition"]["urlFilter"] = "/other.js";
    ASSERT_TRUE(writeAtomically(json::array({ rule(1, "block", "/a/"), redirect, upgrade }).dump(), file));
    NetRuleBuildRequest request;
    request.origin = "vantrel-extension://test";
    request.rulesets = { { "swaps", file, {} } };
    request.indexFile = joinPath(folder.path(), "index.json");
    std::atomic<bool> cancelled { false };
    // The text holds the elements without the array's brackets, so they are added before parsing.
    // The last argument turns exceptions off: a bad text gives a discarded value instead of
    // throwing.
    auto asArray = [](const std::string& text) { return json::parse("[" + text + "]", nullptr, false); };

    auto first = buildNetRules(request, cancelled);
    // Two of the three rules: the block goes into the compiled lists, and the two redirects are
    // carried.
    ASSERT_EQ(first.carried.size(), 2u);
    EXPECT_EQ(asArray(first.carriedText), json(first.carried));
    ASSERT_TRUE(writeAtomically(first.indexText, request.indexFile));
    auto again = buildNetRules(request, cancelled);
    ASSERT_TRUE(again.fromIndex);
    // Equal character for character, so a build from the index can hand on the stored text as it
    // is.
    EXPECT_EQ(again.carriedText, first.carriedText);

    NetRuleBuildRequest changing;
    changing.part = NetRuleBuildRequest::Part::changingRules;
    changing.origin = request.origin;
    changing.rules = { redirect };
    auto dynamic = buildNetRules(changing, cancelled);
    EXPECT_EQ(asArray(dynamic.carriedText), json(dynamic.carried));
    EXPECT_EQ(dynamic.carried.size(), 1u);
    // No carried rule, no text.
    changing.rules = { rule(4, "block", "/d/") };
    EXPECT_EQ(buildNetRules(changing, cancelled).carriedText, "");
}

TEST(NetRuleCompilerTest, whatIsLeftOutIsSaidInFrenchWithCountsAndReasons)
{
    using Skipped = NetRuleTranslation::Skipped;
    // 1760 equal entries, enough to need a thousands separator; the expected line writes it as a
    // narrow no-break space.
    std::vector<Skipped> redirects(1760, Skipped { 1, "queryTransform", "redirect" });
    // Parts come in a fixed order: skipped rules by kind, malformed, over the limit, unreadable
    // lists. They are joined by commas with "et" before the last. "allow" and "allowAllRequests"
    // share one kind, so one of each reads as 2 rules. The reasons "x", "y", "z" and the names of
    // the unreadable lists do not appear, and nothing left out gives an empty line.
    struct Case {
        std::vector<Skipped> skipped;
        size_t malformed;
        size_t overLimit;
        std::vector<std::string> unreadable;
        std::string line;
    } cases[] = {
        { {}, 0, 0, {}, "" },
        { redirects, 0, 0, {}, "« Bloqueur » n'applique pas toutes ses règles : 1\u202f760 règles de redirection non prises en charge." },
        { { { 1, "x", "block" }, { 2, "y", "allowAllRequests" }, { 3, "z", "allow" } }, 1, 0, {},
            "« Bloqueur » n'applique pas toutes ses règles : 1 règle de blocage non prise en charge, 2 règles d'autorisation non prises en charge et 1 règle mal formée." },
        { {}, 3, 12, { "a", "b" },
            "« Bloqueur » n'applique pas toutes ses règles : 3 règles mal formées, 12 règles au-delà de la limite de 300\u202f000 et 2 listes de règles illisibles." },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.line);
        EXPECT_EQ(netRulesLeftOutText("Bloqueur", entry.skipped, entry.malformed, entry.overLimit, entry.unreadable), entry.line);
    }
}


TEST(NetRuleCompilerTest, theRowSaysTheReadingTheListsReadyThenTheRulesInEffect)
{
    // The stage chooses which numbers count: reading uses none, compiling uses ready and total,
    // and ready uses only applied. French takes the singular for 0 as for 1, hence "0 liste
    // prête", while zero rules in effect has a sentence of its own.
    struct Case {
        NetRulesStage stage;
        size_t ready, total, applied;
        std::string line;
    } cases[] = {
        { NetRulesStage::reading, 0, 0, 0, "Blocage en préparation : lecture des règles…" },
        { NetRulesStage::compiling, 0, 9, 0, "Blocage en préparation : 0 liste prête sur 9" },
        { NetRulesStage::compiling, 1, 9, 0, "Blocage en préparation : 1 liste prête sur 9" },
        { NetRulesStage::compiling, 3, 9, 0, "Blocage en préparation : 3 listes prêtes sur 9" },
        { NetRulesStage::ready, 9, 9, 248704, "248\u202f704 règles de blocage en vigueur" },
        { NetRulesStage::ready, 1, 1, 1, "1 règle de blocage en vigueur" },
        { NetRulesStage::ready, 0, 0, 0, "Aucune règle de blocage en vigueur" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.line);
        EXPECT_EQ(netRulesProgressText(entry.stage, entry.ready, entry.total, entry.applied), entry.line);
    }
}

TEST(NetRuleCompilerTest, theRulesInEffectAreRememberedWithTheBuild)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("regles.json");
    // Two plain blocks and a third that depends on "responseHeaders". All three are well formed,
    // so the count checked below tells the rules in effect from the rules read.
    ASSERT_TRUE(writeAtomically(json::array({ rule(1, "block", "||a.example^"), rule(2, "block", "||b.example^"),
                                                { { "id", 3 }, { "action", { { "type", "block" } } }, { "condition", { { "urlFilter", "/h/" }, { "responseHeaders", json::array({ { { "header", "x" } } }) } } } } })
                                    .dump(),
        path));
    NetRuleBuildRequest request;
    request.origin = "vantrel-extension://essai";
    request.rulesets = { { "regles", path, {} } };
    request.indexFile = folder.file("index.json");
    std::atomic<bool> cancelled { false };
    NetRuleBuild built = buildNetRules(request, cancelled);
    // The rule on the answer's headers is left out.
    EXPECT_EQ(built.applied, 2u);
    // The applied number must be part of the index text: the next build takes the index and does
    // not read the rules, so it could not count them again.
    ASSERT_TRUE(writeAtomically(built.indexText, request.indexFile));
    NetRuleBuild remembered = buildNetRules(request, cancelled);
    EXPECT_TRUE(remembered.fromIndex);
    EXPECT_EQ(remembered.applied, 2u);
}

TEST(NetRuleCompilerTest, aCompilerGoingAwayDoesNotWaitForAWorkThatHasNotYetStopped)
{
    // The work stops only when the test lets it, after the compiler has
    // gone: the destructor returned without it.
    auto release = std::make_shared<std::promise<void>>();
    // Held by shared pointers that the work copies, because the work goes on after the compiler's
    // scope and may still run when this test returns.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::promise<void>>();
    {
        NetRuleCompiler compiler;
        // Ignores its cancelled flag on purpose, to stand for a work that is slow to notice a
        // stop.
        compiler.submit([release, stopped, started](const std::atomic<bool>&) {
            started->set_value();
            release->get_future().wait();
            *stopped = true;
        });
        // Waits until the work is really running. If the compiler went away earlier, the work
        // might still be queued, and the test would not show what it is for.
        ASSERT_EQ(started->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    // Still false after the scope has closed, while the work waits on the promise: the destructor
    // did not wait for it to end.
    EXPECT_FALSE(*stopped);
    // Lets the work finish. It holds the promise itself, so without this line it would wait
    // forever.
    release->set_value();
}

TEST(NetRuleCompilerTest, aStoppedCompilerTellsTheRunningWorkAndDropsTheRest)
{
    NetRuleCompiler compiler;
    auto started = std::make_shared<std::promise<void>>();
    auto sawStop = std::make_shared<std::promise<bool>>();
    auto laterRan = std::make_shared<std::atomic<bool>>(false);
    // Takes up the compiler until it sees the flag, which keeps the second work in the queue when
    // stop() is called.
    compiler.submit([started, sawStop](const std::atomic<bool>& cancelled) {
        started->set_value();
        // Bounded: a stop never told fails the test instead of hanging it.
        for (int round = 0; round < 30000 && !cancelled.load(); ++round)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Sends the flag's value, not just a signal, so that running out of rounds can be told
        // from a stop that was seen.
        sawStop->set_value(cancelled.load());
    });
    // Queued behind the running work; stop() must drop it unrun.
    compiler.submit([laterRan](const std::atomic<bool>&) { *laterRan = true; });
    ASSERT_EQ(started->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    compiler.stop();
    auto told = sawStop->get_future();
    // The loop above sleeps 30000 times at least one millisecond, so about 30 seconds or more at
    // worst; the longer wait leaves room for it to give up and report.
    ASSERT_EQ(told.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(told.get());
    // A work handed in after the stop is dropped as well, so the flag checked next covers both the
    // queued and the late one.
    compiler.submit([laterRan](const std::atomic<bool>&) { *laterRan = true; });
    EXPECT_FALSE(*laterRan);
}

}
}
