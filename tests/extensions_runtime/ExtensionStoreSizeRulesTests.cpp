// A blocker at the size store blockers ship, on real WebKit views and a
// SoupServer: its rules (generated here, more than one WebKit list holds)
// are read and compiled while pages load, block from the end of the
// install and from the first request of the next start, and the
// extensions pane says in French what was left out.
#include "RuntimeTestFixture.h"

#include "extensions/ExtensionResources.h"
#include "extensions/NetRuleCompiler.h"
#include "web/ContentBlocker.h"
#include "platform/Connections.h"
#include "web/FirstLoadGate.h"
#include "web/WebProcessSandbox.h"

#include <fstream>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* bigBlockerID = "local-gros-bloqueur";
// A store blocker's size, in the shapes WebKit compiles quickest: per
// ruleset, rules "||tN.example^" and rules of a plain piece of address
// ("&emplacementt=N&"), together well past the program's list size.
constexpr int hostRulesPerSet = 25000;
constexpr int pieceRulesPerSet = 100000;
constexpr int unsupportedRules = 1200;
constexpr int malformedRules = 3;

// Four images and how each settled.
constexpr const char* generatedPage = R"(<!DOCTYPE html><html><head><title>Grand</title></head><body><script>
window.__settled = 0;
window.__results = {};
const token = Date.now() + '-' + Math.random();
for (const path of ['/gen/first.png', '/gen/last.png', '/gen/allowed.png', '/gen/plain.png']) {
    const image = new Image();
    image.onload = () => { window.__results[path] = 'load'; window.__settled++; };
    image.onerror = () => { window.__results[path] = 'error'; window.__settled++; };
    image.src = path + '?t=' + token;
}
</script></body></html>)";

// The number of lists a progress line "… sur N" names, from the first
// such line seen.
size_t listsOf(const std::vector<std::string>& lines)
{
    for (const auto& line : lines) {
        auto at = line.rfind(" sur ");
        if (at != std::string::npos)
            return std::stoul(line.substr(at + 5));
    }
    return 0;
}

std::string blockRule(int id, const std::string& filter, const char* type = "image", int priority = 1, const char* action = "block")
{
    return "{\"id\":" + std::to_string(id) + ",\"priority\":" + std::to_string(priority) + ",\"action\":{\"type\":\"" + action
        + "\"},\"condition\":{\"urlFilter\":\"" + filter + "\",\"resourceTypes\":[\"" + type + "\"]}}";
}

// A page of four images the generated rules name.
class GeneratedRulesTest : public ExtensionRuntimeTest {
protected:
    GeneratedRulesTest() { server.page("/gen-page", generatedPage); }

    json visit(const std::shared_ptr<BrowserTab>& tab)
    {
        if (!loadAndWait(tab, server.url("/gen-page")))
            return json();
        if (!runUntil([&] { return evaluate(tab, "String(window.__settled)") == "4"; }, pageTimeout))
            return json();
        return json::parse(evaluate(tab, "JSON.stringify(window.__results)").value_or("null"), nullptr, false);
    }

    size_t seen(const std::string& path) { return server.requestsFor(path).size(); }

    // Compiling lists of this size takes WebKit a while, more on a busy
    // machine.
    double compileTimeout { pageTimeout * 8 };
};

class StoreSizeBlockerTest : public GeneratedRulesTest {
protected:
    StoreSizeBlockerTest() { writeExtension(); }

    // The blocker: a ruleset that opens with a block and one that ends with
    // a block and with the stronger allow that lifts a block of the first
    // list; in between the filler, rules WebKit cannot say and malformed
    // ones.
    void writeExtension()
    {
        std::string folder = m_extension.path();
        json manifest = {
            { "manifest_version", 3 }, { "name", "Gros bloqueur" }, { "version", "1.0" },
            { "background", { { "service_worker", "background.js" } } },
            { "permissions", json::array({ "declarativeNetRequest" }) },
            { "declarative_net_request", { { "rule_resources", json::array({
                { { "id", "first" }, { "enabled", true }, { "path", "rules/first.json" } },
                { { "id", "second" }, { "enabled", true }, { "path", "rules/second.json" } },
            }) } } },
        };
        ASSERT_TRUE(writeAtomically(manifest.dump(), joinPath(folder, "manifest.json")));
        ASSERT_TRUE(writeAtomically("globalThis.started = true;\n", joinPath(folder, "background.js")));
        ensurePrivateDirectory(joinPath(folder, "rules"));
        int id = 0;
        {
            std::ofstream file(joinPath(folder, "rules/first.json"));
            file << "[" << blockRule(++id, "/gen/first.png");
            file << ",\n" << blockRule(++id, "/gen/allowed.png");
            writeFiller(file, id, "t");
            // A condition on the answer's headers: no content rule can say it.
            for (int index = 0; index < unsupportedRules; ++index)
                file << ",\n{\"id\":" << ++id << ",\"action\":{\"type\":\"block\"},\"condition\":{\"urlFilter\":\"/h" << index
                     << "/\",\"responseHeaders\":[{\"header\":\"content-type\"}]}}";
            for (int index = 0; index < malformedRules; ++index)
                file << ",\n{\"id\":" << ++id << ",\"action\":{\"type\":\"jump\"},\"condition\":{}}";
            file << "]";
        }
        id = 0;
        {
            std::ofstream file(joinPath(folder, "rules/second.json"));
            file << "[" << blockRule(++id, "||u.example^", "script");
            writeFiller(file, id, "u");
            file << ",\n" << blockRule(++id, "/gen/last.png");
            file << ",\n" << blockRule(++id, "/gen/allowed.png", "image", 2, "allow") << "]";
        }
    }

    static void writeFiller(std::ofstream& file, int& id, const std::string& prefix)
    {
        for (int index = 0; index < hostRulesPerSet; ++index)
            file << ",\n" << blockRule(++id, "||" + prefix + std::to_string(index) + ".example^", "script");
        for (int index = 0; index < pieceRulesPerSet; ++index)
            file << ",\n" << blockRule(++id, "&emplacement" + prefix + "=" + std::to_string(index) + "&", "xmlhttprequest");
    }

    // Takes a compiled list out of the shield's filter store, as a cleared
    // cache would.
    [[nodiscard]] static bool removeStoredList(const std::string& identifier)
    {
        std::string folder = joinPath(joinPath(g_get_user_cache_dir(), "Vantrel"), "ContentRuleLists");
        WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
        // The answer outlives a wait that gave up.
        auto removed = std::make_shared<std::optional<bool>>();
        webkit_user_content_filter_store_remove(store, identifier.c_str(), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<std::optional<bool>>> answer(static_cast<std::shared_ptr<std::optional<bool>>*>(data));
                **answer = webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, nullptr);
            },
            new std::shared_ptr<std::optional<bool>>(removed));
        bool finished = runUntil([&] { return removed->has_value(); }, pageTimeout);
        g_object_unref(store);
        return finished && **removed;
    }

    TemporaryFolder m_extension;
    InstalledExtension big { bigBlockerID, "Gros bloqueur", true, m_extension.path() };
};

TEST_F(StoreSizeBlockerTest, aStoreSizeBlockerLoadsWhilePagesLoadBlocksFromTheFirstRequestOfTheNextStartAndSaysWhatItLeftOut)
{
    extensions->items.set({ record, big });
    // Every line the blocker's row showed, in order.
    std::vector<std::string> progressSeen;
    Connections watching;
    watching += extensions->rulesStates.changed().connect([&] {
        auto states = extensions->rulesStates.get();
        auto found = states.find(bigBlockerID);
        if (found != states.end() && (progressSeen.empty() || progressSeen.back() != found->second.progress))
            progressSeen.push_back(found->second.progress);
    });
    // Rules no list of WebKit's store holds block, from the form of their
    // rules, long before their lists are compiled.
    bool installed = false;
    bool blocking = false;
    runtime->load(big, [&] { installed = true; }, [&] {
        blocking = true;
        EXPECT_FALSE(installed);
    });
    // The rules are read and compiled off the main thread: a page loads
    // meanwhile.
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    EXPECT_FALSE(installed) << "the page waited for the rules";
    ASSERT_TRUE(runUntil([&] { return installed; }, compileTimeout));
    EXPECT_TRUE(blocking);

    json results = visit(tab);
    ASSERT_TRUE(results.is_object()) << results.dump();
    EXPECT_EQ(seen("/gen/first.png"), 0u);
    EXPECT_EQ(seen("/gen/last.png"), 0u);
    // The allow of the last list lifts the block of the first one.
    EXPECT_EQ(seen("/gen/allowed.png"), 1u);
    EXPECT_EQ(seen("/gen/plain.png"), 1u);
    EXPECT_EQ(results["/gen/first.png"], "error");
    // The row says the rules in effect and, in its own line, those left
    // out; the progress went through the lists one by one.
    const std::string leftOut = "« Gros bloqueur » n'applique pas toutes ses règles : 1\u202f200 règles de blocage non prises en charge et 3 règles mal formées.";
    auto rowOf = [&] {
        auto states = extensions->rulesStates.get();
        return states.count(bigBlockerID) ? states[bigBlockerID] : ExtensionRulesState {};
    };
    // Every rule read, less the 1,200 left out (the malformed ones were
    // never read as rules).
    EXPECT_EQ(rowOf().progress, "250\u202f005 règles de blocage en vigueur");
    EXPECT_EQ(rowOf().problem, leftOut);
    EXPECT_FALSE(extensions->lastError.get().has_value()) << *extensions->lastError.get();
    ASSERT_GE(progressSeen.size(), 3u);
    EXPECT_EQ(progressSeen.front(), "Blocage en préparation : lecture des règles…");
    EXPECT_NE(std::find(progressSeen.begin(), progressSeen.end(), "Blocage en préparation : 1 liste prête sur " + std::to_string(listsOf(progressSeen))), progressSeen.end());
    // Another extension switched off and on, with its own message on the
    // store's line, leaves the blocker's line as it was.
    extensions->setEnabled(record, false);
    ASSERT_TRUE(runUntil([&] { return !runtime->isLoaded(record.id); }, pageTimeout));
    InstalledExtension off = record;
    off.enabled = false;
    extensions->setEnabled(off, true);
    ASSERT_TRUE(runUntil([&] { return runtime->isLoaded(record.id); }, pageTimeout));
    extensions->lastError.set("« Marqueur » ne peut pas se lancer : essai");
    EXPECT_EQ(rowOf().problem, leftOut);
    EXPECT_EQ(rowOf().progress, "250\u202f005 règles de blocage en vigueur");

    // The next start: the lists come from WebKit's store, and the first
    // page load waits for them.
    // `visits`: the page's visits so far, this one included.
    auto startAndVisit = [&](size_t visits) {
        openStores();
        extensions->items.set({ record, big });
        FirstLoadGate::hold("test", compileTimeout);
        // The remembered lists (or, when WebKit's store lost one, the
        // form of the rules built again to replace it) block the first
        // request.
        bool started = false;
        runtime->loadUntilBlocking(big, [&] {
            started = true;
            FirstLoadGate::release("test");
        });
        json seenByPage = visit(openTab());
        ASSERT_TRUE(seenByPage.is_object()) << seenByPage.dump();
        EXPECT_TRUE(started);
        EXPECT_EQ(seen("/gen/first.png"), 0u);
        EXPECT_EQ(seen("/gen/last.png"), 0u);
        EXPECT_EQ(seen("/gen/allowed.png"), visits);
        EXPECT_EQ(seen("/gen/plain.png"), visits);
    };
    closeAllTabs();
    SerialQueue::disk().drain();
    startAndVisit(2);
    // The next start says the same on the row, from the index.
    EXPECT_EQ(rowOf().problem, leftOut);
    EXPECT_EQ(rowOf().progress, "250\u202f005 règles de blocage en vigueur");

    // A start that finds a list the index names gone from WebKit's store
    // builds the rules again, and still blocks from its first request.
    closeAllTabs();
    SerialQueue::disk().drain();
    auto index = json::parse(readRegularFile(joinPath(extensionDataFolder(m_folder.path(), bigBlockerID), "net-rule-lists.json"), 1u << 20).value_or(""), nullptr, false);
    ASSERT_TRUE(index.is_object() && index["lists"].is_array() && index["lists"].size() > 1) << index.dump();
    ASSERT_TRUE(removeStoredList(index["lists"].back().get<std::string>()));
    startAndVisit(3);
}

// The lists of one part under the runtime's own compiler: every list is
// asked for before the first answers, the lists hold together in any order
// of answers, and a refusal makes them again without their regexFilter
// rules (the pages' module applies those), then, refused again, says so on
// the pane and blocks nothing.
class ListsOfAPartTest : public GeneratedRulesTest {
protected:
    struct Ask {
        std::string identifier;
        std::string text;
        std::function<void(ExtensionRuntime::Dependencies::CompiledRules)> done;
    };

    ListsOfAPartTest()
    {
        writeTwoListExtension();
        adjustDependencies = [this](ExtensionRuntime::Dependencies& dependencies) {
            dependencies.compileRules = [this](const std::string& identifier, const std::string& text, auto done) {
                if (holdAsks) {
                    held.push_back({ identifier, text, std::move(done) });
                    return;
                }
                answer({ identifier, text, std::move(done) });
            };
        };
        openStores();
    }

    // One list in two: the filler fills the first, the second holds the
    // rules after it. The filler's hosts are left out of what WebKit
    // compiles here, which keeps the test quick. The first rule is an
    // expression: the pages' module leaves expressions to their lists, so
    // what blocks its image before the last list is ready is the first
    // list itself.
    void writeTwoListExtension()
    {
        std::string folder = m_twoLists.path();
        json manifest = {
            { "manifest_version", 3 }, { "name", "Bloqueur en deux" }, { "version", "1.0" },
            { "background", { { "service_worker", "background.js" } } },
            { "permissions", json::array({ "declarativeNetRequest" }) },
            { "declarative_net_request", { { "rule_resources", json::array({ { { "id", "seul" }, { "enabled", true }, { "path", "rules.json" } } }) } } },
        };
        ASSERT_TRUE(writeAtomically(manifest.dump(), joinPath(folder, "manifest.json")));
        ASSERT_TRUE(writeAtomically("globalThis.started = true;\n", joinPath(folder, "background.js")));
        std::ofstream file(joinPath(folder, "rules.json"));
        int id = 0;
        file << "[{\"id\":" << ++id << R"(,"action":{"type":"block"},"condition":{"regexFilter":"/gen/first\\.png","resourceTypes":["image"]}})";
        for (size_t index = 0; index < NetRuleListLimits::rulesPerList; ++index)
            file << ",\n" << blockRule(++id, "||r" + std::to_string(index) + ".remplissage.test^", "script");
        file << ",\n" << blockRule(++id, "/gen/last.png");
        file << ",\n{\"id\":" << ++id << R"(,"action":{"type":"block"},"condition":{"regexFilter":"/gen/allowed\\.png","resourceTypes":["image"]}})";
        file << "]";
    }

    // Compiles the list without the filler, or refuses it.
    void answer(Ask ask)
    {
        bool expression = ask.text.find("allowed") != std::string::npos;
        if (refuseAll || (refuseExpressions && expression)) {
            ask.done(std::string("Invalid regular expression"));
            return;
        }
        json rules = json::parse(ask.text, nullptr, false);
        ASSERT_TRUE(rules.is_array());
        json kept = json::array();
        for (auto& rule : rules) {
            if (rule.dump().find("remplissage") == std::string::npos)
                kept.push_back(std::move(rule));
        }
        // A list of filler alone (the first one, made again without its
        // expression) keeps one rule of it: WebKit refuses an empty list.
        if (kept.empty() && !rules.empty())
            kept.push_back(rules[0]);
        ContentBlocker::shared().compile(ask.identifier, kept.dump(), std::move(ask.done));
    }

    TemporaryFolder m_twoLists;
    InstalledExtension twoLists { "local-bloqueur-en-deux", "Bloqueur en deux", true, m_twoLists.path() };
    bool holdAsks { true };
    bool refuseExpressions { false };
    bool refuseAll { false };
    std::vector<Ask> held;
};

TEST_F(ListsOfAPartTest, everyListOfAPartIsAskedForAtOnceAndARefusalKeepsItsWayOut)
{
    struct Case {
        const char* name;
        bool refuseAll;
        // What reaches the server of the three images the rules name.
        size_t first, last, allowed;
        std::string paneLine;
    };
    const Case cases[] = {
        // The pages' own module applies the expression WebKit refused.
        { "the expression refused", false, 0, 0, 0, "" },
        { "every list refused", true, 1, 1, 1, netRulesRefusedText("Bloqueur en deux", "Invalid regular expression") },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        closeAllTabs();
        openStores();
        size_t first = seen("/gen/first.png"), last = seen("/gen/last.png"), allowed = seen("/gen/allowed.png");
        holdAsks = true;
        refuseExpressions = true;
        refuseAll = entry.refuseAll;
        held.clear();
        extensions->items.set({ record, twoLists });
        bool loaded = false;
        runtime->load(twoLists, [&] { loaded = true; });
        ASSERT_TRUE(runUntil([&] { return held.size() == 2; }, pageTimeout)) << held.size() << " list(s) asked for";
        EXPECT_FALSE(loaded);
        // The last list answers first; the refusal of one waits for the
        // other.
        holdAsks = false;
        auto asks = std::exchange(held, {});
        answer(std::move(asks[1]));
        answer(std::move(asks[0]));
        ASSERT_TRUE(runUntil([&] { return loaded; }, compileTimeout));

        auto tab = openTab();
        json results = visit(tab);
        ASSERT_TRUE(results.is_object()) << results.dump();
        EXPECT_EQ(seen("/gen/first.png") - first, entry.first);
        EXPECT_EQ(seen("/gen/last.png") - last, entry.last);
        EXPECT_EQ(seen("/gen/allowed.png") - allowed, entry.allowed);
        auto states = extensions->rulesStates.get();
        EXPECT_EQ(states[twoLists.id].problem, entry.paneLine);
    }
}

TEST_F(ListsOfAPartTest, anInstallBlocksWithTheFirstListReadyWhileItsRowCountsTheLists)
{
    auto rowOf = [&] {
        auto states = extensions->rulesStates.get();
        return states.count(twoLists.id) ? states[twoLists.id] : ExtensionRulesState {};
    };
    extensions->items.set({ record, twoLists });
    bool loaded = false;
    runtime->load(twoLists, [&] { loaded = true; });
    ASSERT_TRUE(runUntil([&] { return held.size() == 2; }, pageTimeout)) << held.size() << " list(s) asked for";
    EXPECT_EQ(rowOf().progress, "Blocage en préparation : 0 liste prête sur 2");

    // The first list lands; the second is still compiling.
    holdAsks = false;
    auto asks = std::exchange(held, {});
    answer(std::move(asks[0]));
    ASSERT_TRUE(runUntil([&] { return rowOf().progress == "Blocage en préparation : 1 liste prête sur 2"; }, compileTimeout)) << rowOf().progress;
    auto tab = openTab();
    json results = visit(tab);
    ASSERT_TRUE(results.is_object()) << results.dump();
    EXPECT_EQ(seen("/gen/first.png"), 0u) << "the first list blocks before the last one is ready";
    // The last list's block is decided by the pages' module meanwhile.
    EXPECT_EQ(seen("/gen/last.png"), 0u);
    EXPECT_FALSE(loaded);

    answer(std::move(asks[1]));
    ASSERT_TRUE(runUntil([&] { return loaded; }, compileTimeout));
    // Every rule of the ruleset is in effect, nothing is left out.
    EXPECT_EQ(rowOf().progress, "30\u202f003 règles de blocage en vigueur");
    EXPECT_EQ(rowOf().problem, "");
    results = visit(tab);
    ASSERT_TRUE(results.is_object()) << results.dump();
    EXPECT_EQ(seen("/gen/first.png"), 0u);
    EXPECT_EQ(seen("/gen/last.png"), 0u);
    EXPECT_EQ(seen("/gen/allowed.png"), 1u) << "the expression's block came with the last list";

    // Switched off, the row has nothing to say of its rules.
    runtime->unload(twoLists.id);
    EXPECT_EQ(extensions->rulesStates.get().count(twoLists.id), 0u);
}


// Three images on the generated rules' paths: a tracker, the tracker a
// stronger allow lets through, and the page's own.
constexpr const char* trackedPage = R"(<!DOCTYPE html><html><head><title>Suivi</title></head><body><script>
window.__settled = 0;
window.__results = {};
const token = Date.now() + '-' + Math.random();
for (const path of ['/traceur/7/p.png', '/traceur/42/p.png', '/gen/plain.png']) {
    const image = new Image();
    image.onload = () => { window.__results[path] = 'load'; window.__settled++; };
    image.onerror = () => { window.__results[path] = 'error'; window.__settled++; };
    image.src = path + '?t=' + token;
}
</script></body></html>)";

// A store blocker of 300,000 rules whose lists the runtime's own compiler
// holds, as a slow compile would: its block and allow rules hold from
// their compact form meanwhile, and the form goes once the lists are in.
class RulesWhileCompilingTest : public GeneratedRulesTest {
protected:
    RulesWhileCompilingTest()
    {
        server.page("/tracked-page", trackedPage);
        writeExtension();
        adjustDependencies = [this](ExtensionRuntime::Dependencies& dependencies) {
            dependencies.compileRules = [this](const std::string& identifier, const std::string&, auto done) {
                held.push_back({ identifier, std::move(done) });
            };
        };
        openStores();
    }

    void writeExtension()
    {
        std::string folder = m_extension.path();
        json sets = json::array();
        for (int set = 0; set < 3; ++set)
            sets.push_back({ { "id", "liste" + std::to_string(set) }, { "enabled", true }, { "path", "rules-" + std::to_string(set) + ".json" } });
        json manifest = {
            { "manifest_version", 3 }, { "name", "Bloqueur lent" }, { "version", "1.0" },
            { "background", { { "service_worker", "background.js" } } },
            { "permissions", json::array({ "declarativeNetRequest" }) },
            { "declarative_net_request", { { "rule_resources", sets } } },
        };
        ASSERT_TRUE(writeAtomically(manifest.dump(), joinPath(folder, "manifest.json")));
        ASSERT_TRUE(writeAtomically("globalThis.started = true;\n", joinPath(folder, "background.js")));
        for (int set = 0; set < 3; ++set) {
            std::ofstream file(joinPath(folder, "rules-" + std::to_string(set) + ".json"));
            int id = 0;
            file << "[" << blockRule(++id, "||s" + std::to_string(set) + "x0.example^", "script");
            for (int index = 1; index < 60000; ++index)
                file << ",\n" << blockRule(++id, "||s" + std::to_string(set) + "x" + std::to_string(index) + ".example^", "script");
            for (int index = 0; index < 40000 - 2; ++index)
                file << ",\n" << blockRule(++id, "&place" + std::to_string(set) + "=" + std::to_string(index) + "&", "xmlhttprequest");
            // The last ruleset's trackers, and a stronger allow.
            if (set == 2) {
                file << ",\n" << blockRule(++id, "/traceur/");
                file << ",\n" << blockRule(++id, "/traceur/42/", "image", 2, "allow");
            }
            file << "]";
        }
    }

    json visit(const std::shared_ptr<BrowserTab>& tab)
    {
        if (!loadAndWait(tab, server.url("/tracked-page")))
            return json();
        if (!runUntil([&] { return evaluate(tab, "String(window.__settled)") == "3"; }, pageTimeout))
            return json();
        return json::parse(evaluate(tab, "JSON.stringify(window.__results)").value_or("null"), nullptr, false);
    }

    std::vector<std::string> pendingFiles()
    {
        std::vector<std::string> names;
        // The forms are in the folder the web processes' sandbox shows, in
        // one folder for each extension's data folder, named by its digest.
        gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, extensionDataFolder(m_folder.path(), slow.id).c_str(), -1);
        std::string folder = joinPath(WebProcessSandbox::carriedFolder(), std::string(digest, 32));
        g_free(digest);
        if (GDir* directory = g_dir_open(folder.c_str(), 0, nullptr)) {
            while (const char* name = g_dir_read_name(directory)) {
                if (g_str_has_prefix(name, "net-rules-pending-"))
                    names.push_back(name);
            }
            g_dir_close(directory);
        }
        return names;
    }

    struct Held {
        std::string identifier;
        std::function<void(ExtensionRuntime::Dependencies::CompiledRules)> done;
    };
    std::vector<Held> held;
    TemporaryFolder m_extension;
    InstalledExtension slow { "local-bloqueur-lent", "Bloqueur lent", true, m_extension.path() };
};

TEST_F(RulesWhileCompilingTest, anInstallBlocksFromTheFormOfItsRulesWhileItsListsCompileAndTheFormGoesWithThem)
{
    extensions->items.set({ record, slow });
    bool loaded = false;
    bool blocking = false;
    runtime->load(slow, [&] { loaded = true; }, [&] {
        blocking = true;
        EXPECT_EQ(pendingFiles().size(), 1u) << "said to block before its form was in place";
    });
    // Every list is asked for, none is answered: the compile is as slow
    // as it may be. The load blocks already.
    ASSERT_TRUE(runUntil([&] { return !held.empty() && blocking; }, compileTimeout)) << "no list asked for";
    EXPECT_EQ(pendingFiles().size(), 1u);
    auto tab = openTab();
    json results = visit(tab);
    ASSERT_TRUE(results.is_object()) << results.dump();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(seen("/traceur/7/p.png"), 0u) << "the tracker reached the server while the lists compiled";
    EXPECT_EQ(results["/traceur/7/p.png"], "error");
    EXPECT_EQ(seen("/traceur/42/p.png"), 1u);
    EXPECT_EQ(seen("/gen/plain.png"), 1u);

    // The lists land (compiled here without the trackers' rules, so what
    // still blocks them afterwards could only be the form): the form is
    // let go and its file leaves the disk.
    auto lists = std::exchange(held, {});
    for (auto& list : lists)
        ContentBlocker::shared().compile(list.identifier, R"([{"trigger":{"url-filter":"/jamais-demande/"},"action":{"type":"block"}}])", std::move(list.done));
    ASSERT_TRUE(runUntil([&] { return loaded; }, compileTimeout));
    SerialQueue::disk().drain();
    EXPECT_TRUE(pendingFiles().empty());
    results = visit(tab);
    ASSERT_TRUE(results.is_object()) << results.dump();
    EXPECT_EQ(seen("/traceur/7/p.png"), 1u) << "the form still decided once the lists were in";
}

}
}
