#include "TestSupport.h"
#include "TestWaits.h"

#include "platform/KeptSaves.h"
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <glib/gstdio.h>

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

// A file where the folder should be refuses every write, as a full disk
// does; a folder in its place gives room again.

// The file in the folder's place, as the path of a missing folder.
std::string blockedFolder(const test::TemporaryFolder& folder)
{
    std::string path = folder.file("absent");
    EXPECT_TRUE(writeAtomically("", path));
    return path;
}

void unblock(const std::string& path)
{
    g_remove(path.c_str());
    ensureDirectory(path);
}

TEST(KeptSaves, aRefusedSaveIsToldOnceKeptWithItsNewestBytesAndWrittenWhenAnotherSaveLands)
{
    test::TemporaryFolder folder;
    std::string missing = blockedFolder(folder);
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
    EXPECT_EQ(reports[0].error, ENOTDIR);

    // The next save that lands brings the others with it, the newest bytes
    // of each.
    unblock(missing);
    EXPECT_TRUE(writeOnDiskQueue("\"autre\"", folder.file("settings.json")));
    EXPECT_EQ(contentsOf(history), "[1,2]");
    EXPECT_EQ(contentsOf(missing + "/bookmarks.json"), "{}");
    EXPECT_EQ(KeptSaves::waitingCount(), 0u);
    ASSERT_TRUE(test::runUntil([&] { return reports.size() == 2; }, 10));
    EXPECT_EQ(reports[1].state, SaveFailureReport::State::recovered);
    KeptSaves::listen(nullptr);
}

TEST(KeptSaves, aFileThatFailsAfterTheOthersWereToldIsNamedOnceToo)
{
    test::TemporaryFolder folder;
    std::string missing = blockedFolder(folder);
    std::string session = missing + "/workspaces.json";
    std::string bookmarks = missing + "/bookmarks.json";
    std::vector<SaveFailureReport> reports;
    KeptSaves::listen([&](const SaveFailureReport& report) { reports.push_back(report); });

    EXPECT_FALSE(writeOnDiskQueue("[1]", session));
    ASSERT_TRUE(test::runUntil([&] { return reports.size() == 1; }, 10));
    EXPECT_EQ(reports[0].paths, std::vector<std::string> { session });
    EXPECT_EQ(KeptSaves::waitingPaths(), std::vector<std::string> { session });
    EXPECT_EQ(KeptSaves::failureError(), ENOTDIR);

    // Another file fails after the first was told: it is named, alone.
    EXPECT_FALSE(writeOnDiskQueue("[1,2]", session));
    EXPECT_FALSE(writeOnDiskQueue("{}", bookmarks));
    ASSERT_TRUE(test::runUntil([&] { return reports.size() == 2; }, 10));
    EXPECT_EQ(reports[1].state, SaveFailureReport::State::failing);
    EXPECT_EQ(reports[1].paths, std::vector<std::string> { bookmarks });
    // Failing again, on the timer or on a new save, names nobody again.
    EXPECT_FALSE(writeOnDiskQueue("{\"a\":1}", bookmarks));
    ASSERT_TRUE(test::runPast(KeptSaves::firstRetryDelay + 1.5));
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(KeptSaves::waitingCount(), 2u);

    unblock(missing);
    KeptSaves::retrySoon();
    ASSERT_TRUE(test::runUntil([&] { return reports.size() == 3; }, 10));
    EXPECT_EQ(reports[2].state, SaveFailureReport::State::recovered);
    EXPECT_EQ(KeptSaves::failureError(), 0);
    EXPECT_EQ(contentsOf(bookmarks), "{\"a\":1}");
    KeptSaves::listen(nullptr);
}

TEST(KeptSaves, keptBytesReachTheDiskOnTheirOwnOnceThereIsRoom)
{
    test::TemporaryFolder folder;
    std::string missing = blockedFolder(folder);
    std::string path = missing + "/notes.json";
    EXPECT_FALSE(writeOnDiskQueue("[\"gardé\"]", path));
    unblock(missing);
    // No other save: the timer's next attempt writes it.
    EXPECT_TRUE(test::runUntil([&] { return KeptSaves::waitingCount() == 0; }, KeptSaves::longestRetryDelay + 10));
    SerialQueue::disk().drain();
    EXPECT_EQ(contentsOf(path), "[\"gardé\"]");
}

TEST(KeptSaves, aWriteNewerThanTheKeptBytesWins)
{
    test::TemporaryFolder folder;
    std::string missing = blockedFolder(folder);
    std::string path = missing + "/history.json";
    EXPECT_FALSE(writeOnDiskQueue("[\"ancien\"]", path));
    unblock(missing);
    EXPECT_TRUE(writeOnDiskQueue("[\"récent\"]", path));
    EXPECT_EQ(KeptSaves::waitingCount(), 0u);
    ASSERT_TRUE(test::runPast(KeptSaves::firstRetryDelay + 1));
    SerialQueue::disk().drain();
    EXPECT_EQ(contentsOf(path), "[\"récent\"]");
}

}
}
