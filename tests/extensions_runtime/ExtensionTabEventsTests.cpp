// What an extension hears of a tab's loads: "loading" then "complete" once
// per load, reloads of the same address included, and its content script
// once per document.
#include "RuntimeTestFixture.h"

namespace vantrel {
namespace {

using namespace test;
using nlohmann::json;

// Takes one tab through four loads, two addresses each followed by a reload, and compares them
// with the tallies the counter extension's background keeps in globalThis.counts. Each load is
// waited out with reached() before the next begins, so a late or repeated report shows up against
// a known load number. The exact totals and the order of events are read only at the end.
constexpr const char* counterID = "local-compteur";

class ExtensionTabEventsTest : public ExtensionRuntimeTest {
protected:
    InstalledExtension counter { counterID, "Compteur", true, fixture("counter-extension") };

    json countsOf(const std::shared_ptr<BrowserTab>& tab)
    {
        // The background's counts are keyed by the runtime's own tab number, not by tab->id. A tab
        // with no entry yet gives null, which is_object() in reached() turns into another poll.
        int id = runtime->tabSync().identifierOf(tab->id);
        return backgroundValue(counterID, "globalThis.counts[" + std::to_string(id) + "] || null");
    }

    [[nodiscard]] bool reached(const std::shared_ptr<BrowserTab>& tab, int loads)
    {
        return runUntil([&] {
            json counts = countsOf(tab);
            // Equality, not "at least": a count already past `loads` never matches, and the wait
            // runs into its timeout.
            return counts.is_object() && counts["complete"] == loads && counts["runs"] == loads;
        }, pageTimeout);
    }
};

TEST_F(ExtensionTabEventsTest, everyLoadIsReportedOnceFromStartToEndReloadsIncluded)
{
    extensions->items.set({ record, counter });
    ASSERT_TRUE(loadExtension(counter));
    ASSERT_TRUE(backgroundReady(counterID, "typeof globalThis.counts === 'object'"));
    auto tab = openTab();
    runtime->syncTabs();

    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(reached(tab, 1));
    tab->controller->reload();
    ASSERT_TRUE(reached(tab, 2));
    ASSERT_TRUE(loadAndWait(tab, server.url("/two")));
    ASSERT_TRUE(reached(tab, 3));
    tab->controller->reload();
    ASSERT_TRUE(reached(tab, 4));
    // After four loads this is still 1, since each document starts with a fresh root element;
    // counts["runs"] adds up over all of them.
    EXPECT_EQ(evaluate(tab, "document.documentElement.getAttribute('data-counter-runs')"), "1");

    // The sync's own looks add nothing to loads already reported.
    runtime->syncTabs();
    runtime->syncTabs();
    json counts = countsOf(tab);
    EXPECT_EQ(counts["loading"], 4);
    EXPECT_EQ(counts["complete"], 4);
    EXPECT_EQ(counts["runs"], 4);
    EXPECT_EQ(counts["order"], json::parse(R"(["loading","complete","loading","complete","loading","complete","loading","complete"])"));
}

}
}
