/*
 * Tests of the memory figures: which processes count, whether the numbers agree with the kernel's,
 * how the monitor publishes them and how they are written out. The counting tests lay out a
 * process tree in a temporary folder and hand its root to measure(), so that exact sums can be
 * expected. The test on the real /proc starts a child of its own and compares samples taken
 * before, during and after that child's life.
 */
#include "TestSupport.h"

#include "platform/FileSystem.h"
#include "shell/MemoryMonitor.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace vantrel {
namespace {

// A process table of our own making, laid out like /proc.
class FakeProcessTable {
public:
    const std::string& root() const { return m_folder.path(); }

    // Writes one process folder with the files the monitor reads. An empty `exe` leaves out the
    // link, like an executable that may not be read; no `pssKilobytes` leaves out the memory file,
    // like a process that has just ended. The parent's number comes after the state letter in
    // stat, as in the real file.
    void add(pid_t pid, pid_t parent, const std::string& exe, std::optional<uint64_t> pssKilobytes, const std::string& comm = "x")
    {
        std::string folder = joinPath(root(), std::to_string(pid));
        ensureDirectory(folder);
        writeAtomically(std::to_string(pid) + " (" + comm + ") S " + std::to_string(parent) + " 1 1 0 -1\n", folder + "/stat");
        writeAtomically(comm + "\n", folder + "/comm");
        // The link may dangle: only the path it holds matters.
        if (!exe.empty())
            symlink(exe.c_str(), (folder + "/exe").c_str());
        if (pssKilobytes)
            writeAtomically("00400000-7fff [rollup]\nRss:  999 kB\nPss:  " + std::to_string(*pssKilobytes) + " kB\n", folder + "/smaps_rollup");
    }

private:
    test::TemporaryFolder m_folder;
};

TEST(MemoryMonitorTest, countsThisProcessAndItsWebKitDescendantsOnly)
{
    FakeProcessTable table;
    const std::string webkit = "/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/";
    table.add(100, 1, "/usr/bin/vantrel", 1000);
    table.add(101, 100, webkit + "WebKitWebProcess", 200);
    table.add(102, 100, webkit + "WebKitNetworkProcess", 30);
    // A web process below a sandbox launcher, whose executable cannot be
    // read: its command name still tells.
    table.add(103, 100, "/usr/bin/bwrap", 5);
    // The kernel keeps at most 15 characters of a command name, hence the missing last letter.
    table.add(104, 103, "", 70, "WebKitWebProces");
    // Not ours, and ours but not WebKit.
    table.add(200, 1, webkit + "WebKitWebProcess", 9999);
    table.add(105, 100, "/usr/bin/sh", 4);

    // The application is process 100 alone, 1000 kB. The web sum is 200 + 30 + 70 = 300 kB from
    // three processes: the one below the launcher counts although its parent is not WebKit, while
    // the launcher's 5 kB and the shell's 4 kB appear in neither figure.
    auto sample = MemoryMonitor::measure(100, table.root());
    EXPECT_EQ(sample.appBytes, 1000u * 1024);
    EXPECT_EQ(sample.webBytes, (200u + 30 + 70) * 1024);
    EXPECT_EQ(sample.webProcesses, 3);
}

TEST(MemoryMonitorTest, aProcessGoneBeforeItIsReadIsNotCounted)
{
    FakeProcessTable table;
    table.add(100, 1, "/usr/bin/vantrel", 1000);
    table.add(101, 100, "/usr/lib/WebKitWebProcess", 200);
    // Listed, then gone: its name still resolves but its memory files are
    // no longer there.
    table.add(102, 100, "/usr/lib/WebKitWebProcess", std::nullopt);

    auto sample = MemoryMonitor::measure(100, table.root());
    EXPECT_EQ(sample.webBytes, 200u * 1024);
    EXPECT_EQ(sample.webProcesses, 1);
}

TEST(MemoryMonitorTest, realFiguresMatchProc)
{
    // A child whose program name holds "WebKit", so it counts as ours.
    test::TemporaryFolder folder;
    std::string program = folder.file("WebKitWebProcess");
    ASSERT_TRUE(writeAtomically(readFile("/bin/sleep").value_or(""), program));
    // Without the execute bit the execl() below would fail.
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    // Web views of other tests of this program may have left web processes
    // of their own: they are counted too, before and after.
    auto before = MemoryMonitor::measure(getpid(), "/proc");
    // Between fork() and execl() the child does nothing else, since it holds only a copy of the
    // calling thread. If execl() returns, _exit() ends the child without running the parent's exit
    // handlers or flushing its copied buffers.
    pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), "WebKitWebProcess", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    auto childFootprint = [&] { return MemoryMonitor::footprint(child, "/proc"); };
    // Until execl() has taken effect the child is still a copy of the test program, and its link
    // names that program. A sample taken too early would miss it.
    ASSERT_TRUE(test::runUntil([&] {
        gchar* exe = g_file_read_link(("/proc/" + std::to_string(child) + "/exe").c_str(), nullptr);
        bool started = exe && std::string(exe) == program;
        g_free(exe);
        return started;
    }));

    auto pssOf = [](pid_t pid) {
        auto text = readFile("/proc/" + std::to_string(pid) + "/smaps_rollup").value_or("");
        unsigned long long kilobytes = 0;
        // The leading line break keeps "SwapPss:" from matching. The five characters skipped below
        // are that break and "Pss:"; without such a line the result is 0.
        auto at = text.find("\nPss:");
        if (at != std::string::npos)
            std::sscanf(text.c_str() + at + 5, " %llu", &kilobytes);
        return kilobytes * 1024;
    };
    auto sample = MemoryMonitor::measure(getpid(), "/proc");
    EXPECT_EQ(sample.webProcesses, before.webProcesses + 1);
    // With no other web process the total is the child's alone and must match exactly. Otherwise
    // the others' figures move between readings, and only a lower bound holds.
    if (before.webProcesses == 0) {
        EXPECT_EQ(sample.webBytes, childFootprint().value_or(0));
        // The child is idle, so its figure is stable; ours moves a little.
        EXPECT_EQ(sample.webBytes, pssOf(child));
    } else {
        EXPECT_GE(sample.webBytes, childFootprint().value_or(0));
    }
    EXPECT_NEAR(static_cast<double>(sample.appBytes), static_cast<double>(pssOf(getpid())), 4.0 * 1024 * 1024);

    kill(child, SIGKILL);
    // A killed child stays listed in /proc until it is waited for, so the last sample has to come
    // after this.
    waitpid(child, nullptr, 0);
    auto after = MemoryMonitor::measure(getpid(), "/proc");
    EXPECT_EQ(after.webProcesses, before.webProcesses);
    if (before.webProcesses == 0) {
        EXPECT_EQ(after.webBytes, 0u);
    }
}

TEST(MemoryMonitorTest, startingTwiceKeepsOneTimerAndPublishesTheFirstSample)
{
    MemoryMonitor monitor;
    int changes = 0;
    // Counts publications: the second start() must not bring a second change along with the first
    // sample.
    monitor.appBytes.changed().connect([&] { ++changes; });
    monitor.start();
    ASSERT_TRUE(monitor.isStarted());
    monitor.start();
    EXPECT_TRUE(test::runUntil([&] { return monitor.appBytes.get() > 0; }));
    EXPECT_EQ(changes, 1);
}

// Units are powers of 1024. From 1 << 30 bytes on there is one decimal, so 1 << 30 plus 1 << 29
// gives "1,5 Go". Below that, megabytes are cut off, not rounded: one byte short of a gigabyte is
// "1023 Mo", one short of a megabyte "0 Mo".
TEST(FormatMemoryTest, gigabytesWithACommaElseWholeMegabytes)
{
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        { 1ull << 30, "1,0 Go" },
        { (1ull << 30) - 1, "1023 Mo" },
        { (1ull << 30) + (1ull << 29), "1,5 Go" },
        { 300ull << 20, "300 Mo" },
        { (1ull << 20) - 1, "0 Mo" },
        { 0, "0 Mo" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ(formatMemory(testCase.bytes), testCase.text) << testCase.bytes;
}

}
}
