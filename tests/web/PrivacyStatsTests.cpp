// The shield's totals with a real file in a temporary folder.
#include "TestSupport.h"

#include "library/PrivacyStats.h"
#include "platform/AppLifecycle.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Gives each test a folder of its own and a clock it controls: the stats objects read `start`
// through a lambda, so changing it moves their time.
class PrivacyStatsTest : public ::testing::Test {
protected:
    std::optional<nlohmann::json> stored()
    {
        // Waits for writes already queued for the disk, so the file is read after them. No file
        // gives nullopt, while text that is not JSON throws.
        SerialQueue::disk().drain();
        auto text = readFile(folder.file(PrivacyStats::fileName));
        if (!text)
            return std::nullopt;
        return nlohmann::json::parse(*text);
    }

    TemporaryFolder folder;
    Date start { Date {} + std::chrono::hours(500000) };
};

TEST_F(PrivacyStatsTest, aBurstOfReportsEndsInOneSaveOfTheLatestTotals)
{
    PrivacyStats stats({ folder.path(), [this] { return start; } });
    stats.record(3, 0, "example.com");
    stats.record(0, 4, "quiet.example");
    stats.record(2, 1, "example.com");
    stats.recordCookie();
    EXPECT_TRUE(stats.saver.hasPending());
    // While the save is still waiting, nothing may have reached the disk.
    EXPECT_FALSE(stored());
    // The debounce runs out on the main loop.
    ASSERT_TRUE(runUntil([&] { return !stats.saver.hasPending(); }, PrivacyStats::saveDelay + 5));
    auto file = stored();
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["trackers"], 5);
    EXPECT_EQ((*file)["ads"], 5);
    // Every record call counts as one page, so three calls make 3; the cookie adds none.
    EXPECT_EQ((*file)["pages"], 3);
    EXPECT_EQ((*file)["cookies"], 1);
    // Sites are ranked by trackers alone: example.com has 3 + 2 = 5 without its one ad, and
    // quiet.example, with ads only, gets no entry.
    EXPECT_EQ((*file)["topSites"], nlohmann::json({ { "example.com", 5 } }));

    PrivacyStats reread({ folder.path() });
    EXPECT_EQ(reread.data.get(), stats.data.get());
}

TEST_F(PrivacyStatsTest, pendingTotalsAreWrittenAtQuit)
{
    PrivacyStats stats({ folder.path(), [this] { return start; } });
    stats.record(7, 0, "example.com");
    // The flush must not wait for the debounce: the save is no longer pending as soon as the call
    // returns.
    AppLifecycle::flushForQuit();
    EXPECT_FALSE(stats.saver.hasPending());
    auto file = stored();
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)["trackers"], 7);
}

TEST_F(PrivacyStatsTest, aFileMissingAKeyIsSetAsideAndCountingStartsAgain)
{
    // Valid JSON, but without `since`, one of the values the stats keep. The whole file is
    // refused, so the 4 trackers do not survive.
    ASSERT_TRUE(writeAtomically(R"({"trackers":4,"cookies":1,"ads":2,"pages":1,"topSites":{}})", folder.file(PrivacyStats::fileName)));
    PrivacyStats stats({ folder.path(), [this] { return start; } });
    EXPECT_EQ(stats.data.get().trackers, 0);
    EXPECT_EQ(stats.data.get().since, start);
    EXPECT_FALSE(stats.saver.hasPending());
    bool setAside = false;
    // Only the start of the name is compared, since the rest of it varies.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        setAside = setAside || entry.path().filename().string().starts_with("privacy-stats.json.corrupt-");
    EXPECT_TRUE(setAside);
}

TEST_F(PrivacyStatsTest, topSitesAndReset)
{
    PrivacyStats stats({ folder.path(), [this] { return start; } });
    stats.record(1, 0, "a.example");
    stats.record(9, 0, "b.example");
    stats.record(4, 0, "c.example");
    // Recorded as a, b, c with 1, 9 and 4 trackers, the sites come back by count: b, c, a.
    auto top = stats.topFiveSites();
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0], (std::pair<std::string, int64_t>("b.example", 9)));
    EXPECT_EQ(top[2].first, "a.example");
    // The clock moves before the reset, so `since` can only match if the reset read the time anew.
    start += std::chrono::hours(1);
    stats.reset();
    EXPECT_EQ(stats.data.get().trackers, 0);
    EXPECT_TRUE(stats.data.get().topSites.empty());
    EXPECT_EQ(stats.data.get().since, start);
    stats.saver.cancel();
}

TEST(PrivacyStatsText, timeSaved)
{
    struct Case {
        int64_t trackers;
        int64_t ads;
        const char* text;
    };
    // 0.15 s per tracker, 0.6 s per ad.
    for (const auto& entry : std::vector<Case> { { 0, 0, "0 s" }, { 0, 99, "59 s" }, { 399, 0, "59 s" }, { 400, 0, "1 min" }, { 0, 100, "1 min" },
             { 1000, 1000, "12 min" }, { 23999, 0, "59 min" }, { 0, 5998, "59 min" }, { 24000, 0, "1.0 h" }, { 0, 6000, "1.0 h" },
             { 0, 7800, "1.3 h" }, { 36000, 0, "1.5 h" } })
        EXPECT_EQ(PrivacyStats::timeSavedText(entry.trackers, entry.ads), entry.text) << entry.trackers << " " << entry.ads;
}

}
