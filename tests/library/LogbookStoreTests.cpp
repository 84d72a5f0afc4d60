/*
 * Runs the Logbook against a real browser store and a real file in a temporary folder. Closing a
 * tab in the browser store reaches the Logbook registered with it, which puts an entry at the
 * front of its list and rewrites logbook.json; reopening goes the other way, from entry to tab
 * tree, and drops the entry. A test that needs earlier entries writes the file first and then
 * calls makeStores, since the Logbook reads it when built. Trees and lists are compared as short
 * texts made by describe.
 */
#include "LibraryTestSupport.h"

#include "browser/BrowserStore.h"
#include "library/LogbookStore.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::dateAt;
using test::makeURL;

// A browser store and a Logbook registered with it, in a fresh folder, with
// a clock the test sets.
class LogbookStoreTest : public testing::Test {
protected:
    LogbookStoreTest()
        : defaults(folder.file("preferences.json"))
    {
    }

    // The Logbook goes before the browser store it is registered with, and the queue is drained
    // last, while the folder still exists. Leaving this to the members' own destruction would keep
    // the order but skip the drain.
    ~LogbookStoreTest() override
    {
        logbook.reset();
        browser.reset();
        SerialQueue::disk().drain();
    }

    void makeStores()
    {
        // The Logbook unregisters from its browser store: it goes first.
        logbook.reset();
        browser.reset();
        // Both clock functions read the fixture's field at each call, so a test that changes clock
        // changes the time for both stores without rebuilding them.
        browser = std::make_unique<BrowserStore>(BrowserStore::Dependencies { .dataFolder = folder.path(), .settings = settings, .clock = [this] { return clock; } });
        logbook = std::make_unique<LogbookStore>(LogbookStore::Dependencies { folder.path(), [this] { return clock; }, browser.get() });
    }

    // Returns void because ASSERT_TRUE requires it; a failure ends this helper but not the test
    // that called it.
    void writeLogbook(const std::vector<LogbookEntry>& entries) const
    {
        ASSERT_TRUE(writeAtomically(*encodeJSON(entries), folder.file("logbook.json")));
    }

    // A missing file and one that cannot be decoded both give an empty list, so tests that care
    // about the difference look at the file itself.
    std::vector<LogbookEntry> fileEntries() const
    {
        auto text = test::readAfterWrites(folder.file("logbook.json"));
        if (!text)
            return {};
        return decodeLogbook(*text).value_or(std::vector<LogbookEntry>());
    }

    // Makes a tab whose host is its title plus ".test". With a parent, the link is set on both
    // sides: the child points up, and the parent's list gains the child at its end, so the order
    // of calls is the order of sub-tabs.
    std::shared_ptr<BrowserTab> webTab(const std::string& title, const std::shared_ptr<BrowserTab>& parent = nullptr)
    {
        auto tab = BrowserTab::create({ .url = makeURL("https://" + title + ".test/"), .title = title });
        tab->store = browser->weakHandle();
        if (parent) {
            tab->parent = parent;
            parent->children.modify([&](auto& children) { children.push_back(tab); });
        }
        return tab;
    }

    // "A[B C]" with hosts as names, "p" after a private tab.
    static std::string describe(const BrowserTab::Children& tabs)
    {
        std::string text;
        for (const auto& tab : tabs) {
            if (!text.empty())
                text += ' ';
            text += tab->title.get();
            if (tab->isPrivate)
                text += 'p';
            // Brackets appear only around a non-empty list, so a leaf is just its title. A with
            // children B and C, where C holds D, reads "A[B C[D]]".
            if (!tab->children.get().empty())
                text.append("[").append(describe(tab->children.get())).append("]");
        }
        return text;
    }

    static std::string describe(const std::vector<LogbookEntry>& entries)
    {
        std::string text;
        for (const auto& entry : entries) {
            if (!text.empty())
                text += ' ';
            text += entry.title;
            if (!entry.children.empty())
                text.append("[").append(describe(entry.children)).append("]");
        }
        return text;
    }

    // Each call draws a new random id, so two entries for the same host still compare as
    // different; a test that wants a duplicate must reuse the same object.
    static LogbookEntry entry(const std::string& host, std::vector<LogbookEntry> children = {})
    {
        return { Uuid::random(), host, makeURL("https://" + host + "/"), dateAt(1767000000), std::move(children) };
    }

    // Declaration order matters here: defaults takes its path from folder, and settings is built
    // from defaults and appearance. The stores come last because they use all of these.
    test::TemporaryFolder folder;
    Defaults defaults;
    FixedAppearance appearance { false };
    SettingsStore settings { defaults, appearance };
    Date clock { dateAt(1767323045) };
    std::unique_ptr<BrowserStore> browser;
    std::unique_ptr<LogbookStore> logbook;
};

TEST_F(LogbookStoreTest, closingATabRecordsItsWebSubTabsWithoutBuiltInPagesAndWhatHangsUnderThem)
{
    makeStores();
    auto parent = webTab("A");
    webTab("B", parent);
    auto notebook = BrowserTab::create({ .internalPage = InternalPage::notebook });
    notebook->parent = parent;
    parent->children.modify([&](auto& children) { children.push_back(notebook); });
    // D is an ordinary web tab, but its parent is the built-in notebook page. It is dropped with
    // that page and not moved up to A, which is why the result is "A[B C]" and not "A[B D C]".
    webTab("D", notebook);
    webTab("C", parent);
    browser->setCurrentTabs({ parent });

    browser->closeTab(parent);

    EXPECT_EQ(describe(logbook->entries.get()), "A[B C]");
    EXPECT_EQ(logbook->entries.get()[0].closedAt, clock);
    EXPECT_EQ(logbook->entries.get()[0].url, makeURL("https://A.test/"));
    EXPECT_EQ(fileEntries(), logbook->entries.get());
}

TEST_F(LogbookStoreTest, anUntitledTabIsRecordedByItsHostElseAsUntitled)
{
    makeStores();
    auto titled = BrowserTab::create({ .url = makeURL("https://plain.test/page"), .title = "" });
    auto hostless = BrowserTab::create({ .url = makeURL("about:blank"), .title = "" });
    logbook->add(*titled);
    logbook->add(*hostless);
    // Entries are newest first, so the tab added last leads. "about:blank" has no host to fall
    // back on and gets "Sans titre"; the other takes "plain.test".
    EXPECT_EQ(describe(logbook->entries.get()), "Sans titre plain.test");
}

TEST_F(LogbookStoreTest, eachRecordedTabDropsAtMostOneEntryPastTheCap)
{
    struct Case {
        size_t before;
        size_t after;
    };
    // With 3 entries the new one simply makes 4. With 1500 it makes 1501 and the oldest goes. With
    // 1502 it makes 1503 and still only one goes, so a file that is over the cap is not cut down
    // to it.
    for (auto test : { Case { 3, 4 }, Case { 1500, 1500 }, Case { 1502, 1502 } }) {
        SCOPED_TRACE(test.before);
        std::vector<LogbookEntry> entries;
        for (size_t index = 0; index < test.before; ++index)
            entries.push_back(entry("site" + std::to_string(index) + ".test"));
        writeLogbook(entries);
        makeStores();
        // Loading does not trim either: all 1502 entries of the last case are present before the
        // add.
        ASSERT_EQ(logbook->entries.get().size(), test.before);

        logbook->add(*webTab("new"));

        const auto& list = logbook->entries.get();
        ASSERT_EQ(list.size(), test.after);
        EXPECT_EQ(list.front().title, "new");
        EXPECT_EQ(list[1], entries.front());
        bool lastKept = test.after > test.before;
        // The oldest entry survives only if the list grew, as from 3 to 4; in the other two cases
        // it is the one dropped. The random ids make this comparison exact.
        EXPECT_EQ(list.back() == entries.back(), lastKept);
        EXPECT_EQ(fileEntries().size(), test.after);
    }
}

TEST_F(LogbookStoreTest, reopeningRebuildsTheTabTreeFirstAndSelectedAndDropsTheEntry)
{
    auto kept = entry("kept.test");
    auto reopened = entry("a.test", { entry("b.test"), entry("c.test", { entry("d.test") }) });
    writeLogbook({ reopened, kept });
    makeStores();
    // Whatever tabs the browser store starts with are noted, not assumed, and must follow the
    // reopened tree unchanged.
    std::string before = describe(browser->currentTabs());

    browser->reopenLastClosedTab();

    auto tabs = browser->currentTabs();
    EXPECT_EQ(describe(tabs), "a.test[b.test c.test[d.test]]" + (before.empty() ? "" : " " + before));
    EXPECT_EQ(browser->selectedID.get(), tabs.front()->id);
    EXPECT_TRUE(tabs.front()->isExpanded.get());
    // The upward link is checked too, as describe only walks down through the children.
    EXPECT_EQ(tabs.front()->children.get()[1]->parent.lock(), tabs.front());
    EXPECT_EQ(logbook->entries.get(), std::vector<LogbookEntry> { kept });
    EXPECT_EQ(fileEntries(), std::vector<LogbookEntry> { kept });
    EXPECT_TRUE(browser->sessionSaver.hasPending());
}

TEST_F(LogbookStoreTest, reopeningInPrivateModeMakesTheTabAndItsSubTabsPrivate)
{
    writeLogbook({ entry("a.test", { entry("b.test", { entry("c.test") }) }) });
    makeStores();
    // Set before reopening, since the mode at that moment decides where the tree goes; the "p" at
    // each level shows that the sub-tabs follow the parent.
    browser->privateMode.set(true);

    logbook->reopen(logbook->entries.get().front(), *browser);

    EXPECT_EQ(describe(browser->privateTabs.get()), "a.testp[b.testp[c.testp]]");
    EXPECT_TRUE(logbook->entries.get().empty());
}

TEST_F(LogbookStoreTest, reopeningAnEntryWithoutAddressGivesANewTabPage)
{
    LogbookEntry blank { Uuid::random(), "Vide", std::nullopt, dateAt(1767000000), {} };
    writeLogbook({ blank });
    makeStores();
    logbook->reopenLatest(*browser);
    auto first = browser->currentTabs().front();
    EXPECT_EQ(first->internalPage.get(), InternalPage::newTab);
    EXPECT_FALSE(first->url.get());
}

TEST_F(LogbookStoreTest, reopeningWithAnEmptyLogbookDoesNothing)
{
    makeStores();
    std::string before = describe(browser->currentTabs());
    auto selected = browser->selectedID.get();
    browser->reopenLastClosedTab();
    EXPECT_EQ(describe(browser->currentTabs()), before);
    EXPECT_EQ(browser->selectedID.get(), selected);
}

TEST_F(LogbookStoreTest, removeAndClearRewriteTheFile)
{
    auto first = entry("a.test");
    auto second = entry("b.test");
    // The same entry stands twice under one id, so the single remove below has to take out both
    // copies.
    writeLogbook({ first, second, first });
    makeStores();

    logbook->remove(first.id);
    EXPECT_EQ(fileEntries(), std::vector<LogbookEntry> { second });
    // An id that matches nothing leaves the list and the file's entries as they were.
    logbook->remove(Uuid::random());
    EXPECT_EQ(fileEntries(), std::vector<LogbookEntry> { second });
    logbook->clear();
    EXPECT_TRUE(logbook->entries.get().empty());
    // Clearing writes an empty array and keeps the file.
    EXPECT_EQ(test::readAfterWrites(folder.file("logbook.json")), "[]");
}

TEST_F(LogbookStoreTest, aDamagedFileIsSetAsideAndTheLogbookStartsEmpty)
{
    // The nested entry lacks "children": the whole file is unreadable.
    std::string damaged = R"([{"id":"0B7E2C1A-3F4D-4E5F-8A6B-7C8D9E0F1A2B","title":"A","closedAt":"2026-01-02T03:04:05Z",)"
                          R"("children":[{"id":"1B7E2C1A-3F4D-4E5F-8A6B-7C8D9E0F1A2B","title":"B","closedAt":"2026-01-02T03:04:05Z"}]}])";
    ASSERT_TRUE(writeAtomically(damaged, folder.file("logbook.json")));
    makeStores();

    EXPECT_TRUE(logbook->entries.get().empty());
    auto copies = test::namesStartingWith(folder.path(), "logbook.json.corrupt-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(folder.file(copies[0])), damaged);

    logbook->add(*webTab("A"));
    EXPECT_EQ(fileEntries().size(), 1u);
    // The later save goes to logbook.json, and the copy keeps the damaged text byte for byte.
    EXPECT_EQ(readFile(folder.file(copies[0])), damaged);
}

TEST_F(LogbookStoreTest, theLogbookStopsRecordingWhenItGoes)
{
    makeStores();
    // The reverse of the fixture's teardown: the browser store lives on after its Logbook, so the
    // Logbook has to unregister as it is destroyed.
    logbook.reset();
    auto tab = webTab("A");
    browser->setCurrentTabs({ tab });
    browser->closeTab(tab); // Must not reach the Logbook that is gone.
    EXPECT_FALSE(fileExists(folder.file("logbook.json")));
}

}
}
