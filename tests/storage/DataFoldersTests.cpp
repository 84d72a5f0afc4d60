/*
 * Checks where a profile keeps its data, when its folders come into being and which permissions
 * they and the files get. Each test hands a lambda to one helper, which runs it in a new process
 * and turns the returned text into an exit code. Inside, the order matters: the state of the disk
 * is looked at before the folder functions are called, because the first call creates the folder.
 * Tests that save also drain the disk queue before they look at the result.
 */
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "storage/DataFolders.h"
#include "storage/Records.h"
#include "storage/SaveJSON.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>

using namespace vantrel;

// The folders are computed once per process, so these tests look at them in
// a fresh copy of the test program (gtest's "threadsafe" death-test style
// starts the program again), with XDG folders of its own.
namespace {

// Runs `check` in a fresh process; it returns an empty text on success or
// what went wrong.
void expectInFreshProcess(const std::function<std::string()>& check)
{
    // The flag is global to the test program, so the former style is put back after the check and
    // other tests keep theirs.
    std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The body runs in the child alone. It must end the process itself, and std::_Exit runs
    // neither destructors nor exit handlers, so the test home is removed by hand first, after the
    // check has finished with it.
    EXPECT_EXIT(
        {
            std::string failure = check();
            removeRecursively(test::testHome());
            if (!failure.empty())
                std::fprintf(stderr, "%s\n", failure.c_str());
            std::_Exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Builds the expected path without asking dataRoot(), so a test can look for the folder before
// anything has created it.
std::string defaultProfileFolder()
{
    return joinPath(g_get_user_data_dir(), "Vantrel");
}

}

TEST(DataFolders, aReaderBeforeAnySaveCreatesTheDataFolder)
{
    expectInFreshProcess([]() -> std::string {
        if (directoryExists(defaultProfileFolder()))
            return "the data folder existed before the first use";
        if (loadJSON(historyFileName, decodeHistory, 16u << 20))
            return "a history was read from an empty folder";
        if (dataRoot() != defaultProfileFolder())
            return "the default profile's data folder is " + dataRoot();
        if (!directoryExists(dataRoot()))
            return "reading did not create the data folder";
        return {};
    });
}

TEST(DataFolders, subfoldersAreCreatedOnTheirFirstUse)
{
    expectInFreshProcess([]() -> std::string {
        struct Subfolder {
            const char* name;
            const std::string& (*folder)();
        };
        const Subfolder subfolders[] { { "Media", mediaFolder }, { "Favicons", faviconsFolder }, { "Dropzone", dropzoneFolder } };
        for (const auto& subfolder : subfolders) {
            std::string expected = joinPath(defaultProfileFolder(), subfolder.name);
            // This has to come before the call through the pointer below, since that call is the
            // first use and creates the folder.
            if (directoryExists(expected))
                return std::string(subfolder.name) + " existed before its first use";
            if (subfolder.folder() != expected)
                return std::string(subfolder.name) + " is at " + subfolder.folder();
            if (!directoryExists(expected))
                return std::string(subfolder.name) + " was not created";
        }
        return {};
    });
}

TEST(DataFolders, aDataFolderRemovedDuringTheRunIsNotCreatedAgain)
{
    expectInFreshProcess([]() -> std::string {
        // Asking for the root counts as its first use, so the folder is there to be removed; the
        // save that follows is a later use.
        std::string root = dataRoot();
        removeRecursively(root);
        saveJSON(std::vector<HistoryEntry> {}, historyFileName);
        // Without the drain, a write still waiting in the queue could create the folder after the
        // check had passed.
        SerialQueue::disk().drain();
        if (directoryExists(root))
            return "saving created the data folder again";
        return {};
    });
}

// Everything a fresh profile writes is the user's alone: data and cache
// folders 0700, files 0600.
TEST(DataFolders, aFreshProfileIsPrivateToTheUser)
{
    // Under a mask of 022, default modes would come out as 0755 for folders and 0644 for files, so
    // 0700 and 0600 can only come from the program's own choice.
    expectInFreshProcess([]() -> std::string {
        ::umask(022);
        saveJSON(std::vector<HistoryEntry> {}, historyFileName);
        SerialQueue::disk().drain();
        std::string cacheRoot = joinPath(g_get_user_cache_dir(), "Vantrel");
        // Filling this list calls the folder functions, so the folders exist by the time the loop
        // reads their modes.
        const std::pair<std::string, int> expected[] {
            { dataRoot(), 0700 },
            { mediaFolder(), 0700 },
            { faviconsFolder(), 0700 },
            { dropzoneFolder(), 0700 },
            { websiteDataFolder(), 0700 },
            { websiteCacheFolder(), 0700 },
            { cacheRoot, 0700 },
            { joinPath(dataRoot(), historyFileName), 0600 },
        };
        for (const auto& [path, mode] : expected) {
            // The message gives the mode in decimal: 0755 reads as 493, 0700 as 448 and 0600 as
            // 384.
            if (test::fileMode(path) != mode)
                return path + " has mode " + std::to_string(test::fileMode(path));
        }
        return {};
    });
}

// A profile written by an older version, readable by all, is tightened as
// its folders are first used and its files next written.
TEST(DataFolders, anOlderProfileReadableByAllIsTightened)
{
    expectInFreshProcess([]() -> std::string {
        std::string root = defaultProfileFolder();
        std::string cache = joinPath(g_get_user_cache_dir(), "Vantrel");
        for (const auto& folder : { root, joinPath(root, "Media"), joinPath(root, "WebsiteData"), cache })
            g_mkdir_with_parents(folder.c_str(), 0755);
        // The file gets its 0644 from an explicit chmod, which the process mask does not affect,
        // so the later 0600 shows a real change.
        std::string history = joinPath(root, historyFileName);
        g_file_set_contents(history.c_str(), "[]", -1, nullptr);
        ::chmod(history.c_str(), 0644);

        saveJSON(std::vector<HistoryEntry> {}, historyFileName);
        SerialQueue::disk().drain();
        const std::pair<std::string, int> expected[] {
            { dataRoot(), 0700 },
            { mediaFolder(), 0700 },
            { websiteDataFolder(), 0700 },
            { websiteCacheFolder(), 0700 },
            { history, 0600 },
        };
        for (const auto& [path, mode] : expected) {
            if (test::fileMode(path) != mode)
                return path + " has mode " + std::to_string(test::fileMode(path));
        }
        return {};
    });
}

