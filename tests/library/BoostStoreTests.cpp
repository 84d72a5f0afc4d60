/*
 * Runs a BoostStore over a temporary folder and compares what it holds in memory, what it answers
 * for a host and what lands in boosts.json, then checks the CSS text and the page zoom made from a
 * Boost. The store is built on first use, so dropping it makes the next call load the file again.
 * Saves go through the serial disk queue, so a save must be waited for before its file is removed
 * or loaded again.
 */
#include "LibraryTestSupport.h"

#include "library/BoostStore.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel {
namespace {

class BoostStoreTest : public testing::Test {
protected:
    ~BoostStoreTest() override
    {
        // The store goes first and the queue is drained after it, while the folder still exists:
        // members are destroyed only once this body has ended.
        m_store.reset();
        SerialQueue::disk().drain();
    }

    BoostStore& store()
    {
        // Built late so that a test can put a file in place, or call reopen(), before the store
        // reads anything.
        if (!m_store)
            m_store = std::make_unique<BoostStore>(BoostStore::Dependencies { folder.path() });
        return *m_store;
    }
    void reopen() { m_store.reset(); }

    std::string filePath() const { return folder.file("boosts.json"); }
    std::map<std::string, Boost> fileBoosts() const
    {
        // A missing file and one that does not decode both give an empty map here.
        return decodeBoosts(test::readAfterWrites(filePath()).value_or("")).value_or(std::map<std::string, Boost>());
    }

    test::TemporaryFolder folder;
    std::unique_ptr<BoostStore> m_store;
};

TEST_F(BoostStoreTest, aHostWithAndWithoutWwwSharesOneEntry)
{
    store().setBoost(Boost { .dark = true, .zoom = 1.2 }, "www.journal.test");
    // The second call replaces the whole Boost under the shared key, it does not add a second
    // entry.
    store().setBoost(Boost { .dark = true, .readable = true, .zoom = 1.2 }, "journal.test");
    auto saved = fileBoosts();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved.at("journal.test").readable);
    EXPECT_EQ(store().boost("www.journal.test"), store().boost("journal.test"));
    EXPECT_EQ(store().boost("WWW.Journal.Test")->zoom, 1.2);
    // Only a leading "www." is the same site.
    EXPECT_FALSE(store().boost("news.www.journal.test"));
    EXPECT_FALSE(store().boost(std::nullopt));
}

TEST_F(BoostStoreTest, theDefaultBoostRemovesItsKeyAndSavesEveryTime)
{
    struct Case {
        const char* what;
        Boost boost;
        bool kept;
    };
    const Case cases[] = {
        { "all off", Boost {}, false },
        { "spaces and line breaks as CSS", Boost { .css = "  \n\t\r\n  " }, false },
        { "a non-breaking space is white space", Boost { .css = "\u00a0\u2028" }, false },
        { "dark", Boost { .dark = true }, true },
        { "readable", Boost { .readable = true }, true },
        { "calm", Boost { .calm = true }, true },
        { "zoom 1.05", Boost { .zoom = 1.05 }, true },
        { "CSS", Boost { .css = " p{color:red} " }, true },
    };
    for (const auto& item : cases) {
        // A Boost is stored first, so the cases that expect no entry prove a removal and not just
        // a save that was skipped.
        store().setBoost(Boost { .dark = true }, "site.test");
        store().setBoost(item.boost, "site.test");
        EXPECT_EQ(fileBoosts().contains("site.test"), item.kept) << item.what;
        EXPECT_EQ(store().boost("site.test").has_value(), item.kept) << item.what;
    }

    // Forgetting a site that has no Boost still writes the file.
    store().setBoost(Boost {}, "site.test");
    // Without this wait, a save still in the queue could put the file back after its removal.
    SerialQueue::disk().drain();
    removeRecursively(filePath());
    store().setBoost(Boost {}, "other.test");
    // The last case left CSS on site.test and the call above cleared it, so the map is empty and
    // the new file holds just the braces.
    EXPECT_EQ(test::readAfterWrites(filePath()), "{}");
}

TEST_F(BoostStoreTest, changesNotifyOnlyWhenTheMapChanges)
{
    int notified = 0;
    store().boosts.changed().connect([&] { ++notified; });
    store().setBoost(Boost { .calm = true }, "a.test");
    store().setBoost(Boost { .calm = true }, "www.a.test");
    EXPECT_EQ(notified, 1);
    store().setBoost(Boost {}, "b.test");
    EXPECT_EQ(notified, 1);
    store().setBoost(Boost {}, "a.test");
    EXPECT_EQ(notified, 2);
    store().setBoost(Boost { .dark = true }, "");
    EXPECT_EQ(notified, 2) << "a page without a host stores nothing";
    EXPECT_TRUE(store().boosts.get().empty());
}

TEST_F(BoostStoreTest, boostsSurviveAReopenAndADamagedFileIsSetAside)
{
    // The quotes, the line break and the backslash must come back unchanged from their JSON
    // escapes.
    store().setBoost(Boost { .dark = true, .zoom = 1.2, .css = "a{color:\"red\"}\n\\x" }, "www.site.test");
    SerialQueue::disk().drain();
    reopen();
    auto boost = store().boost("site.test");
    ASSERT_TRUE(boost);
    EXPECT_EQ(boost->css, "a{color:\"red\"}\n\\x");
    EXPECT_EQ(boost->zoom, 1.2);

    reopen();
    // A Boost lacking a key spoils the file: it is kept aside, not lost.
    writeAtomically(R"({"site.test":{"dark":true,"readable":false,"calm":false,"zoom":1}})", filePath());
    EXPECT_TRUE(store().boosts.get().empty());
    EXPECT_EQ(test::namesStartingWith(folder.path(), "boosts.json.corrupt-").size(), 1u);

    reopen();
    removeRecursively(filePath());
    writeAtomically(R"({"WWW.Site.test":{"dark":true,"readable":false,"calm":false,"zoom":1,"css":""}})", filePath());
    EXPECT_TRUE(store().boost("site.test")) << "a hand-written key finds its site";
}

TEST_F(BoostStoreTest, styleTextJoinsTheSwitchesInOrderThenTheUserCSS)
{
    EXPECT_EQ(boostCSS(false, false, false, ""), "");
    EXPECT_EQ(boostCSS(false, false, false, "p{x:y}"), "p{x:y}");
    std::string dark = boostCSS(true, false, false, "");
    std::string readable = boostCSS(false, true, false, "");
    std::string calm = boostCSS(false, false, true, "");
    EXPECT_TRUE(dark.starts_with("html:not([data-zelth-own-dark]){filter:invert(.92) hue-rotate(180deg)!important;"));
    EXPECT_TRUE(readable.ends_with("p{max-width:72ch}"));
    EXPECT_TRUE(calm.ends_with("[class*='social' i]:not(body){display:none!important}"));
    // The parts are joined with no separator, in the order dark, readable, calm, user CSS,
    // whichever switches are on.
    EXPECT_EQ(boostCSS(true, true, true, "/*mine*/"), dark + readable + calm + "/*mine*/");
    EXPECT_EQ(boostCSS(Boost { .readable = true, .css = "x" }), readable + "x");
}

TEST_F(BoostStoreTest, aStoredZoomIsKeptToWhatAPageCanShow)
{
    EXPECT_EQ(boostPageZoom(Boost { .zoom = 1.2 }), 1.2);
    EXPECT_EQ(boostPageZoom(Boost { .zoom = 0.7 }), 0.7);
    // Finite values are held between 0.25 and 5: 1e9 gives 5 and -3 gives 0.25. Infinity is not
    // held to the upper end but falls back to 1.
    EXPECT_EQ(boostPageZoom(Boost { .zoom = 1e9 }), 5.0);
    EXPECT_EQ(boostPageZoom(Boost { .zoom = -3 }), 0.25);
    EXPECT_EQ(boostPageZoom(Boost { .zoom = std::numeric_limits<double>::infinity() }), 1.0);
}

}
}
