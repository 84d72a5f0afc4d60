// A blocker at the size store blockers ship, on real WebKit views and a
// SoupServer: its rules (generated here, more than one WebKit list holds)
// are read and compiled while pages load, block from the end of the
// install and from the first request of the next start, and the
// extensions pane says in French what was left out.
#include "RuntimeTestFixture.h"

#include "web/FirstLoadGate.h"

#include <fstream>

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

constexpr const char* bigBlockerID = "local-gros-bloqueur";
// Rules of the form "||tN.example^" make one WebKit rule each: together
// three times the rules the program puts in one list.
constexpr int fillerRulesPerSet = 45000;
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

std::string blockRule(int id, const std::string& filter, const char* type = "image", int priority = 1, const char* action = "block")
{
    return "{\"id\":" + std::to_string(id) + ",\"priority\":" + std::to_string(priority) + ",\"action\":{\"type\":\"" + action
        + "\"},\"condition\":{\"urlFilter\":\"" + filter + "\",\"resourceTypes\":[\"" + type + "\"]}}";
}

class StoreSizeBlockerTest : public ExtensionRuntimeTest {
protected:
    StoreSizeBlockerTest()
    {
        server.page("/gen-page", generatedPage);
        writeExtension();
    }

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
            file << "[" << blockRule(++id, "/gen/first.png") << ",\n" << blockRule(++id, "/gen/allowed.png");
            for (int index = 0; index < fillerRulesPerSet; ++index)
                file << ",\n" << blockRule(++id, "||t" + std::to_string(index) + ".example^", "script");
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
            file << "[" << blockRule(++id, "||u0.example^", "script");
            for (int index = 1; index < fillerRulesPerSet; ++index)
                file << ",\n" << blockRule(++id, "||u" + std::to_string(index) + ".example^", "script");
            file << ",\n" << blockRule(++id, "/gen/last.png") << ",\n" << blockRule(++id, "/gen/allowed.png", "image", 2, "allow") << "]";
        }
    }

    json visit(const std::shared_ptr<BrowserTab>& tab)
    {
        if (!loadAndWait(tab, server.url("/gen-page")))
            return json();
        if (!runUntil([&] { return evaluate(tab, "String(window.__settled)") == "4"; }, pageTimeout))
            return json();
        return json::parse(evaluate(tab, "JSON.stringify(window.__results)").value_or("null"), nullptr, false);
    }

    size_t seen(const std::string& path) { return server.requestsFor(path).size(); }

    TemporaryFolder m_extension;
    InstalledExtension big { bigBlockerID, "Gros bloqueur", true, m_extension.path() };
    // Compiling lists of this size takes WebKit a while, more on a busy
    // machine.
    double compileTimeout { pageTimeout * 8 };
};

TEST_F(StoreSizeBlockerTest, aStoreSizeBlockerLoadsWhilePagesLoadBlocksFromTheFirstRequestOfTheNextStartAndSaysWhatItLeftOut)
{
    extensions->items.set({ record, big });
    bool installed = false;
    runtime->load(big, [&] { installed = true; });
    // The rules are read and compiled off the main thread: a page loads
    // meanwhile.
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    EXPECT_FALSE(installed) << "the page waited for the rules";
    ASSERT_TRUE(runUntil([&] { return installed; }, compileTimeout));

    json results = visit(tab);
    ASSERT_TRUE(results.is_object()) << results.dump();
    EXPECT_EQ(seen("/gen/first.png"), 0u);
    EXPECT_EQ(seen("/gen/last.png"), 0u);
    // The allow of the last list lifts the block of the first one.
    EXPECT_EQ(seen("/gen/allowed.png"), 1u);
    EXPECT_EQ(seen("/gen/plain.png"), 1u);
    EXPECT_EQ(results["/gen/first.png"], "error");
    EXPECT_EQ(extensions->lastError.get().value_or(""),
        "« Gros bloqueur » n'applique pas toutes ses règles : 1\u202f200 règles de blocage non prises en charge et 3 règles mal formées.");

    // The next start: the lists come from WebKit's store, and the first
    // page load waits for them.
    closeAllTabs();
    SerialQueue::disk().drain();
    openStores();
    extensions->items.set({ record, big });
    FirstLoadGate::hold("test", compileTimeout);
    bool started = false;
    runtime->load(big, [&] {
        started = true;
        FirstLoadGate::release("test");
    });
    tab = openTab();
    results = visit(tab);
    ASSERT_TRUE(results.is_object()) << results.dump();
    EXPECT_TRUE(started);
    EXPECT_EQ(seen("/gen/first.png"), 0u);
    EXPECT_EQ(seen("/gen/last.png"), 0u);
    EXPECT_EQ(seen("/gen/allowed.png"), 2u);
    EXPECT_EQ(seen("/gen/plain.png"), 2u);
    EXPECT_NE(extensions->lastError.get().value_or("").find("1\u202f200 règles de blocage non prises en charge"), std::string::npos);
}

}
}
