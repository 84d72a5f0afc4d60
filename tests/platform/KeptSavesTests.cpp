#include "TestSupport.h"
#include "TestWaits.h"

#include "platform/KeptSaves.h"
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantrel {
namespace {

std::string contentsOf(const std::string& path)
{
    return readFile(path).value_or("(absent)");
}

bool writeOnDiskQueue(const std::string& bytes, const std::string& path)
{
    bool landed = false;
    SerialQueue::disk().submitAndWait([&] { landed = KeptSaves::write(bytes, path); });
    return landed;
}

// A folder that is not there refuses every write, as a full disk does;
// making it gives room again.
TEST(KeptSaves, aRefusedSaveIsToldOnceKeptWithItsNewestBytesAndWrittenWhenAnotherSaveLands)
{
    test::TemporaryFolder folder;
    std::string missing = folder.file("absent");
    std::string history = missing + "/history.json";
    std::vector<SaveFailureReport> reports;
    KeptSaves::listen([&](const SaveFailureReport& report) { reports.push_back(report); });

    EXPECT_FALSE(writeOnDiskQueue("[1]", history));
    EXPECT_FALSE(writeOnDiskQueue("[1,2]", history));
    EXPECT_FALSE(writeOnDiskQueue("{}", missing + "/bookmarks.json"));
    EXPECT_EQ(KeptSaves::waitingCount(), 2u);
    ASSERT_TRUE(test::runUntil([&] { return !reports.empty(); }, 10));
    ASSERT_TRUE(test::runPast(KeptSaves::firstRetryDelay + 1));
    // Once, naming both files, with the first failure's reason.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].state, SaveFailureReport::State::failing);
    EXPECT_EQ(reports[0].paths, (std::vector<std::string> { missing + "/bookmarks.json", history }));
    EXPECT_EQ(reports[0].error, ENOENT);

    // The next save that lands brings the others with it, the newest bytes
    // of each.
    ensureDirectory(missing);
    EXPECT_TRUE(writeOnDiskQueue("\"autre\"", folder.file("settings.json")));
    EXPECT_EQ(contentsOf(history), "[1,2]");
    EXPECT_EQ(contentsOf(missing + "/bookmarks.json"), "{}");
    EXPECT_EQ(KeptSaves::waitingCount(), 0u);
    ASSERT_TRUE(test::runUntil([&] { return reports.size() == 2; }, 10));
    EXPECT_EQ(reports[1].state, SaveFailureReport::State::recovered);
    KeptSaves::listen(nullptr);
}

TEST(KeptSaves, keptBytesReachTheDiskOnTheirOwnOnceThereIsRoom)
{
    test::TemporaryFolder folder;
    std::string missing = folder.file("absent");
    std::string path = missing + "/notes.json";
    EXPECT_FALSE(writeOnDiskQueue("[\"gardé\"]", path));
    ensureDirectory(missing);
    // No other save: the timer's next attempt writes it.
    EXPECT_TRUE(test::runUntil([&] { return KeptSaves::waitingCount() == 0; }, KeptSaves::longestRetryDelay + 10));
    SerialQueue::disk().drain();
    EXPECT_EQ(contentsOf(path), "[\"gardé\"]");
}

TEST(KeptSaves, aWriteNewerThanTheKeptBytesWins)
{
    test::TemporaryFolder folder;
    std::string missing = folder.file("absent");
    std::string path = missing + "/history.json";
    EXPECT_FALSE(writeOnDiskQueue("[\"ancien\"]", path));
    ensureDirectory(missing);
    EXPECT_TRUE(writeOnDiskQueue("[\"récent\"]", path));
    EXPECT_EQ(KeptSaves::waitingCount(), 0u);
    ASSERT_TRUE(test::runPast(KeptSaves::firstRetryDelay + 1));
    SerialQueue::disk().drain();
    EXPECT_EQ(contentsOf(path), "[\"récent\"]");
}

}
}
