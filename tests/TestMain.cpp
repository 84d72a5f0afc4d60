// Every test program starts with its own empty XDG folders and home, so
// nothing a test writes reaches the user's real data, no test sees another's
// files, and none sees what this machine has installed: the system's data
// folders are seen through a folder of links that leaves out the installed
// applications (another browser's desktop entry would give the import rows an
// icon on one machine and none on the next).
#include "TestSupport.h"

#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

// The system's data folders (icons, GSettings schemas, MIME types, fonts)
// without their "applications" folders.
std::string systemDataWithoutApplications(const std::string& root)
{
    namespace fs = std::filesystem;
    const char* configured = getenv("XDG_DATA_DIRS");
    std::string folders = configured && *configured ? configured : "/usr/local/share:/usr/share";
    std::string shadow = root + "/system-data";
    fs::create_directories(shadow);
    std::stringstream list(folders);
    std::string folder;
    std::error_code error;
    while (std::getline(list, folder, ':')) {
        if (folder.empty() || !fs::is_directory(folder, error))
            continue;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            std::string name = entry.path().filename().string();
            fs::path link = fs::path(shadow) / name;
            // The first folder of the list wins, as it does for XDG lookups.
            if (name == "applications" || fs::symlink_status(link, error).type() != fs::file_type::not_found)
                continue;
            fs::create_symlink(entry.path(), link, error);
        }
    }
    return shadow;
}

// A program registered as several shards runs the share VANTREL_TEST_SHARD
// ("index/count") names. A run that names its own cases (a retry of the
// failed ones) runs them all, whichever shard they came from.
void takeShard()
{
    const char* shard = getenv("VANTREL_TEST_SHARD");
    const char* filter = getenv("GTEST_FILTER");
    if (!shard || (filter && *filter && std::string(filter) != "*"))
        return;
    unsigned index = 0;
    unsigned count = 0;
    if (sscanf(shard, "%u/%u", &index, &count) != 2 || count == 0 || index >= count)
        return;
    setenv("GTEST_SHARD_INDEX", std::to_string(index).c_str(), 1);
    setenv("GTEST_TOTAL_SHARDS", std::to_string(count).c_str(), 1);
}

// The test running now, as a line ready to be written from a signal handler
// or the watchdog: two buffers, the one not shown is filled, then shown.
char runningTestLines[2][512];
std::atomic<int> shownLine { -1 };

void keepRunningTestLine(const char* where, const testing::TestInfo& test)
{
    int next = shownLine.load() == 0 ? 1 : 0;
    snprintf(runningTestLines[next], sizeof runningTestLines[next], "%s %s.%s\n", where, test.test_suite_name(), test.name());
    shownLine.store(next);
}

class RunningTestKeeper : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override { keepRunningTestLine("in", test); }
    void OnTestEnd(const testing::TestInfo& test) override { keepRunningTestLine("after", test); }
};

void writeAll(const char* text)
{
    size_t length = strlen(text);
    while (length > 0) {
        ssize_t written = write(STDERR_FILENO, text, length);
        if (written <= 0)
            return;
        text += written;
        length -= size_t(written);
    }
}

void writeRunningTest()
{
    int shown = shownLine.load();
    writeAll(shown >= 0 ? runningTestLines[shown] : "before the first test\n");
}

// A program stopped from outside says which test it was in: only what a
// signal handler may call (write, signal, raise).
void stoppedBySignal(int signal)
{
    writeAll(signal == SIGINT ? "\n*** Test program interrupted " : "\n*** Test program terminated ");
    writeRunningTest();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// ctest kills a program past its time limit with SIGKILL, after closing its
// output: the program stops itself a little before, naming the test it was
// in. Waits end well before this (runUntil), so only a test stuck outside
// the main loop or past its waits' limits comes here.
void watchTimeLimit()
{
    double limit = vantrel::test::programTimeLimit();
    if (limit <= 0.0)
        return;
    double stopAt = limit - std::max(10.0, limit / 60.0);
    std::thread([stopAt] {
        std::this_thread::sleep_for(std::chrono::duration<double>(stopAt - vantrel::test::secondsSinceProgramStart()));
        static char line[128];
        snprintf(line, sizeof line, "\n*** Test program stopped at %.0f s, near its time limit of %.0f s, ", stopAt, vantrel::test::programTimeLimit());
        writeAll(line);
        writeRunningTest();
        _exit(1);
    }).detach();
}

}

int main(int argc, char** argv)
{
    watchTimeLimit();
    ::signal(SIGTERM, stoppedBySignal);
    ::signal(SIGINT, stoppedBySignal);
    std::string root = vantrel::test::makeTemporaryFolder("vantrel-test-home");
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_DATA_DIRS", systemDataWithoutApplications(root).c_str(), 1);
    std::filesystem::create_directories(root + "/home");
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("LANGUAGE", "fr", 1);
    vantrel::test::testHome() = root;
    takeShard();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new RunningTestKeeper);
    int result = RUN_ALL_TESTS();
    vantrel::removeRecursively(root);
    return result;
}
