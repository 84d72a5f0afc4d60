/*
 * Runs a ZapStore on a temporary folder with a fixed clock and compares the rules it holds in
 * memory with those in zaps.json. Writes go through the disk queue, so a test waits for that queue
 * before it looks at the file. Several tests delete the file first: whether it comes back then
 * shows whether a call saved.
 */
#include "LibraryTestSupport.h"

#include "library/ZapStore.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::dateAt;

class ZapStoreTest : public testing::Test {
protected:
    ~ZapStoreTest() override
    {
        // The store goes first because its clock reads this fixture; then the queue is drained
        // while the folder still exists, so a late write doesn't land in a folder already removed.
        m_store.reset();
        SerialQueue::disk().drain();
    }

    // Made on first use, so that a test can put a file in place before the store loads it, as the
    // damaged record below needs.
    ZapStore& store()
    {
        if (!m_store)
            m_store = std::make_unique<ZapStore>(ZapStore::Dependencies { folder.path(), [this] { return clock; } });
        return *m_store;
    }

    std::string filePath() const { return folder.file("zaps.json"); }
    // A missing file and one that can't be decoded both read as no rules.
    std::vector<ZapRule> fileRules() const { return decodeZaps(test::readAfterWrites(filePath()).value_or("")).value_or(std::vector<ZapRule>()); }

    test::TemporaryFolder folder;
    Date clock { dateAt(1767323045) };
    std::unique_ptr<ZapStore> m_store;
};

TEST_F(ZapStoreTest, theSamePairIsAddedOnceAndOnlyANewRuleSaves)
{
    store().add("news.test", ".banner");
    ASSERT_EQ(fileRules().size(), 1u);
    removeRecursively(filePath());

    store().add("news.test", ".banner");
    store().add("www.news.test", ".banner");
    EXPECT_EQ(store().rules.get().size(), 1u);
    // Without this wait, a save still in the queue would go unnoticed and the next check would
    // pass too early.
    SerialQueue::disk().drain();
    EXPECT_FALSE(fileExists(filePath()));

    store().add("blog.test", ".banner");
    store().add("news.test", "#popup");
    auto rules = fileRules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].host, "news.test");
    EXPECT_EQ(rules[0].date, clock);
    EXPECT_EQ(rules[1].host, "blog.test");
    EXPECT_EQ(rules[2].selector, "#popup");
}

TEST_F(ZapStoreTest, selectorsApplyToTheSiteAndItsSubdomainsOnly)
{
    store().add("example.test", ".a");
    store().add("shop.example.test", ".b");
    store().add("other.test", ".a");
    store().add("example.test", ".c");
    struct Case {
        std::optional<std::string> host;
        std::vector<std::string> selectors;
    };
    // A rule reaches down to subdomains but not up: shop.example.test gets .a, .b and .c in the
    // order they were added, example.test lacks .b. The match is on whole labels, so
    // badexample.test gets nothing.
    const Case cases[] = {
        { "example.test", { ".a", ".c" } },
        { "www.example.test", { ".a", ".c" } },
        { "WWW.Example.TEST", { ".a", ".c" } },
        { "shop.example.test", { ".a", ".b", ".c" } },
        { "deep.shop.example.test", { ".a", ".b", ".c" } },
        { "badexample.test", {} },
        { "test", {} },
        { "unknown.test", {} },
        { std::nullopt, {} },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.host.value_or("(none)"));
        EXPECT_EQ(store().selectors(test.host), test.selectors);
    }
}

TEST_F(ZapStoreTest, removeSavesEvenWhenNothingMatched)
{
    store().add("a.test", ".x");
    store().add("b.test", ".y");
    // A copy, so the id stays valid while remove changes the list.
    auto first = store().rules.get()[0];
    store().remove(first.id);
    EXPECT_EQ(fileRules().size(), 1u);

    removeRecursively(filePath());
    // A random id matches no rule, yet the file deleted above is back afterwards with the one rule
    // left.
    store().remove(Uuid::random());
    EXPECT_EQ(fileRules(), store().rules.get());
}

TEST_F(ZapStoreTest, aRecordWithoutDateIsSetAsideAndTheNextZapWritesOneRule)
{
    std::string damaged = R"([{"id":"0B7E2C1A-3F4D-4E5F-8A6B-7C8D9E0F1A2B","host":"a.test","selector":".x"}])";
    ASSERT_TRUE(writeAtomically(damaged, filePath()));
    EXPECT_TRUE(store().rules.get().empty());
    auto copies = test::namesStartingWith(folder.path(), "zaps.json.corrupt-");
    ASSERT_EQ(copies.size(), 1u);

    store().add("b.test", ".y");
    EXPECT_EQ(fileRules().size(), 1u);
    // The copy set aside keeps the damaged text byte for byte, even after the new rule has been
    // saved.
    EXPECT_EQ(readFile(folder.file(copies[0])), damaged);
}

}
}
