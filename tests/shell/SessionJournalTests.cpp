/*
 * Checks a journal that writes time-stamped lines to a file through a serial queue and keeps a
 * running flag in the defaults. start() logs the launch, raises the flag and reports whether the
 * previous session left it up; markNormalQuit() logs the quit and lowers it. File writes happen on
 * the queue, so a test has to drain it before reading the file. The clock is fixed, which lets
 * whole files be compared as text. Further tests cover trimming, the tail, foreign objects found
 * in the journal's place and the version and system names.
 */
#include "TestSupport.h"
#include "TestWaits.h"

#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "platform/Resources.h"
#include "shell/SessionJournal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <future>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// The order of the members matters: each is built from those above it, and destruction runs in
// reverse, so the journal goes before the queue, the defaults and the folder it works with.
class SessionJournalTest : public testing::Test {
protected:
    test::TemporaryFolder folder;
    Defaults defaults { folder.file("preferences.json") };
    SerialQueue queue { "zelth.log" };
    // sys_days counts in UTC, so the stamps read the same whatever the machine's time zone.
    Date clockTime { std::chrono::sys_days { std::chrono::year(2026) / 3 / 14 } + 9h + 26min + 53s };
    SessionJournal journal { { folder.file("Vantrel"), defaults, queue, [this] { return clockTime; } } };

    // Drains for up to five seconds first, because log lines may still be waiting on the queue.
    // "<missing>" keeps an absent file apart from an empty one.
    std::string contents()
    {
        EXPECT_TRUE(journal.drain(5));
        return readFile(journal.filePath()).value_or("<missing>");
    }
};

TEST_F(SessionJournalTest, aFirstLaunchWritesTheLaunchLineAndNoCrashEntry)
{
    bool noticed = false;
    // False means that no crashed session was found. The last argument is the delay before the
    // notice, so with 0 a wrong notice would come almost at once.
    EXPECT_FALSE(journal.start("Lancement de Vantrel 1.4 (57) · Debian GNU/Linux 12 (bookworm)", [&] { noticed = true; }, 0));
    EXPECT_EQ(contents(), "[2026-03-14T09:26:53Z] Lancement de Vantrel 1.4 (57) · Debian GNU/Linux 12 (bookworm)\n");
    // Runs the main loop for a moment so that a notice posted by mistake would have had time to
    // fire.
    ASSERT_TRUE(test::runPast(0.05));
    EXPECT_FALSE(noticed);
    // The flag reached the disk at once.
    Defaults reread(defaults.filePath());
    EXPECT_TRUE(reread.boolForKey(SessionJournal::runningKey));
}

TEST_F(SessionJournalTest, aLaunchAfterAKilledSessionLogsItAndPostsTheNoticeLater)
{
    journal.start("Lancement", {}, 0);
    // No normal quit: the next launch finds the flag still set.
    bool noticed = false;
    EXPECT_TRUE(journal.start("Lancement", [&] { noticed = true; }, 0.01));
    // The notice is not called from within start(); it needs the main loop, which runs only in the
    // wait below.
    EXPECT_FALSE(noticed);
    EXPECT_TRUE(test::runUntil([&] { return noticed; }));
    // The crash line follows the launch line of the session that discovered it, not that of the
    // session that died.
    EXPECT_EQ(contents(),
        "[2026-03-14T09:26:53Z] Lancement\n"
        "[2026-03-14T09:26:53Z] Lancement\n"
        "[2026-03-14T09:26:53Z] La session précédente s'est arrêtée brutalement.\n");
}

TEST_F(SessionJournalTest, aNormalQuitClearsTheFlagSoTheNextLaunchIsClean)
{
    journal.start("Lancement", {}, 0);
    journal.markNormalQuit();
    // Checked before any draining: the flag falls during markNormalQuit() itself, while its line
    // may still be queued.
    EXPECT_FALSE(defaults.boolForKey(SessionJournal::runningKey));
    EXPECT_FALSE(journal.start("Lancement", {}, 0));
    EXPECT_EQ(contents(),
        "[2026-03-14T09:26:53Z] Lancement\n"
        "[2026-03-14T09:26:53Z] Fermeture normale.\n"
        "[2026-03-14T09:26:53Z] Lancement\n");
}

TEST_F(SessionJournalTest, theQuitLineIsOnDiskOnceTheQueueIsDrained)
{
    // A slow line ahead of it on the queue: draining still waits for both.
    queue.submit([] { std::this_thread::sleep_for(50ms); });
    journal.markNormalQuit();
    ASSERT_TRUE(journal.drain(5));
    EXPECT_EQ(readFile(journal.filePath()), "[2026-03-14T09:26:53Z] Fermeture normale.\n");
}

TEST_F(SessionJournalTest, drainingGivesUpAfterItsBound)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    // The job holds the queue until the promise is fulfilled, so the short drain must time out. It
    // copies the shared future and does not touch the test's local variables.
    queue.submit([released] { released.wait(); });
    EXPECT_FALSE(journal.drain(0.05));
    release.set_value();
    // A drain that gave up leaves the queue usable, and a later one still succeeds.
    EXPECT_TRUE(journal.drain(5));
}

// Each line is written with a blank one after it. Blank lines do not count towards the 400 kept
// and are gone from the result. append() is static and works directly on the path, so nothing
// needs draining here.
TEST_F(SessionJournalTest, appendingThe601stLineKeepsTheNewest400)
{
    std::string path = journal.filePath();
    std::string text;
    for (int line = 1; line <= 600; ++line)
        text += "line " + std::to_string(line) + "\n\n";
    ASSERT_TRUE(writeAtomically(text, path));
    SessionJournal::append(path, "line 601\n");
    std::string expected;
    // 601 - 400 + 1 = 202 is the oldest line that survives the cut.
    for (int line = 202; line <= 601; ++line)
        expected += "line " + std::to_string(line) + "\n";
    EXPECT_EQ(readFile(path), expected);

    // At 600 lines nothing is cut.
    SessionJournal::append(path, "x\n");
    // The 400 lines kept plus this one make 401, well under the point where trimming starts.
    EXPECT_EQ(readFile(path), expected + "x\n");
}

// The old line has no time stamp and must stay byte for byte. Mode 0600 must survive too, so
// appending may not leave a file with default permissions.
TEST_F(SessionJournalTest, appendingKeepsAnExistingJournalAndItsPermissions)
{
    std::string path = journal.filePath();
    ASSERT_TRUE(writeAtomically("[old] kept\n", path));
    chmod(path.c_str(), 0600);
    journal.log("Fermeture normale.");
    EXPECT_EQ(contents(), "[old] kept\n[2026-03-14T09:26:53Z] Fermeture normale.\n");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A missing file gives "(journal vide)", but an existing empty one gives an empty string. Asking
// for more lines than there are returns them all, without a final newline.
TEST_F(SessionJournalTest, theTailGivesTheNewestNonEmptyLines)
{
    std::string path = journal.filePath();
    EXPECT_EQ(journal.tail(300), "(journal vide)");
    ASSERT_TRUE(writeAtomically("", path));
    EXPECT_EQ(journal.tail(300), "");
    std::string text;
    for (int line = 1; line <= 10; ++line) {
        text += 'l';
        text += std::to_string(line);
        text += '\n';
    }
    // The extra newline adds an empty last line, which must not use up one of the lines asked for.
    ASSERT_TRUE(writeAtomically(text + "\n", path));
    EXPECT_EQ(journal.tail(300), "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10");
    EXPECT_EQ(journal.tail(2), "l9\nl10");
    // The byte 0xff never occurs in valid UTF-8, so the whole file counts as unreadable, including
    // its valid part.
    ASSERT_TRUE(writeAtomically("bad \xff\n", path));
    EXPECT_EQ(journal.tail(300), "(journal vide)");
}

// Something other than the journal the program writes in its place: the
// launch neither hangs nor reads without end, the thing is moved aside as it
// is, and a fresh journal starts with the launch line.
TEST_F(SessionJournalTest, aDeviceAPipeAFolderOrAHugeFileInTheJournalsPlaceIsMovedAsideAndANewJournalStarts)
{
    // make() puts the foreign object at the journal's path and check() inspects it once moved
    // aside. An ASSERT inside these lambdas leaves only the lambda, not the test.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        std::function<void(const std::string& aside)> check;
    };
    const std::vector<Case> cases {
        { "a link to an endless device", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); },
            [](const std::string& aside) {
                // Reads the link itself without following it, as reading /dev/zero would never
                // end.
                std::error_code error;
                EXPECT_EQ(std::filesystem::read_symlink(aside, error), "/dev/zero");
            } },
        { "a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
            [](const std::string& aside) { EXPECT_TRUE(std::filesystem::is_fifo(aside)); } },
        { "a folder", [](const std::string& path) {
             ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
             ASSERT_TRUE(writeAtomically("kept", path + "/inside"));
         },
            [](const std::string& aside) { EXPECT_EQ(readFile(aside + "/inside"), "kept"); } },
        { "a file past any journal's size", [](const std::string& path) {
             // One byte over the limit, the smallest size that must be refused.
             ASSERT_TRUE(writeAtomically(std::string(SessionJournal::maximumFileBytes + 1, 'j'), path));
         },
            [](const std::string& aside) { EXPECT_EQ(readFile(aside), std::string(SessionJournal::maximumFileBytes + 1, 'j')); } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test::TemporaryFolder home;
        SessionJournal fresh { { home.file("Vantrel"), defaults, queue, [this] { return clockTime; } } };
        std::string path = fresh.filePath();
        // Placed after the journal object is built, because symlink(), mkfifo() and mkdir() need
        // the parent folder to exist already.
        testCase.make(path);

        fresh.start("Lancement", {}, 0);
        ASSERT_TRUE(fresh.drain(10));
        EXPECT_EQ(readFile(path), "[2026-03-14T09:26:53Z] Lancement\n");
        EXPECT_EQ(fresh.tail(10), "[2026-03-14T09:26:53Z] Lancement");

        std::vector<std::string> aside;
        for (const auto& item : std::filesystem::directory_iterator(home.file("Vantrel"))) {
            if (item.path().filename().string().starts_with("journal.log.corrupt-"))
                aside.push_back(item.path().string());
        }
        // Exactly one: the object was moved once, and whatever suffix follows the prefix is left
        // open.
        ASSERT_EQ(aside.size(), 1u);
        testCase.check(aside.front());
        // The cases share the defaults. With the flag still up, the next start() would add a crash
        // line and the exact comparison would fail.
        defaults.setBool(SessionJournal::runningKey, false);
    }
}

// An unknown build number shows as "?". The system name prefers PRETTY_NAME, then NAME, with
// quotes removed, and falls back to "Linux" when neither key or no file is there.
TEST(SessionJournalTexts, versionAndSystemNames)
{
    EXPECT_EQ(SessionJournal::versionText("1.4", "57"), "1.4 (57)");
    EXPECT_EQ(SessionJournal::versionText("1.4", std::nullopt), "1.4 (?)");
    // This build's line carries its version and its build number.
    EXPECT_EQ(SessionJournal::appVersionString(), Resources::version() + " (" + Resources::buildNumber() + ")");
    EXPECT_FALSE(Resources::buildNumber().empty());
    EXPECT_EQ(SessionJournal::launchLine("1.4 (57)", "Debian GNU/Linux 12 (bookworm)"), "Lancement de Vantrel 1.4 (57) · Debian GNU/Linux 12 (bookworm)");

    test::TemporaryFolder folder;
    struct Case {
        const char* osRelease;
        const char* name;
    };
    const Case cases[] = {
        { "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)" },
        { "NAME=Fedora\n", "Fedora" },
        { "ID=x\n", "Linux" },
    };
    for (const auto& testCase : cases) {
        ASSERT_TRUE(writeAtomically(testCase.osRelease, folder.file("os-release")));
        EXPECT_EQ(SessionJournal::systemName(folder.file("os-release")), testCase.name);
    }
    EXPECT_EQ(SessionJournal::systemName(folder.file("missing")), "Linux");
}

}
}
