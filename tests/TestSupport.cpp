/*
 * Implements the helpers the tests share: temporary folders, file permissions that bind root,
 * bounded waits and the watched pipe. The waits take their limit from scaledWaitLimit, which
 * stretches it by the build's scale and then caps it by what is left of the program's time. The
 * main loop itself is run by MainQueue.
 */
#include "TestSupport.h"
#include "TestWaits.h"

#include "platform/FileSystem.h"
#include "platform/MainQueue.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <memory>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantrel::test {

std::string makeTemporaryFolder(const std::string& prefix)
{
    std::string pattern = prefix + "-XXXXXX";
    gchar* path = g_dir_make_tmp(pattern.c_str(), nullptr);
    // A folder that could not be made gives an empty string, not an exception.
    std::string result = path ? path : "";
    g_free(path);
    return result;
}

std::string& testHome()
{
    static std::string home;
    return home;
}

TemporaryFolder::TemporaryFolder()
    : m_path(makeTemporaryFolder())
{
}

TemporaryFolder::~TemporaryFolder()
{
    removeRecursively(m_path);
}

std::string TemporaryFolder::file(const std::string& name) const
{
    return joinPath(m_path, name);
}

namespace {

// Both capabilities have numbers below 32, so their bits lie in the first of the two data words.
constexpr unsigned overrideCapabilities = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Reads the calling thread's sets first, so that capset writes back everything but these two
// effective bits unchanged. The permitted set is left alone: it is what lets the bits be raised
// again later.
bool changeEffectiveCapabilities(bool keepOverride)
{
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct data[2] {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    if (keepOverride)
        data[0].effective |= overrideCapabilities & data[0].permitted;
    else
        data[0].effective &= ~overrideCapabilities;
    return syscall(SYS_capset, &header, data) == 0;
}

}

FilePermissionsApply::FilePermissionsApply()
{
    // m_dropped stays false for other users and when the call fails, so the destructor then
    // changes nothing. Capabilities belong to a thread: create and destroy the holder on the same
    // one.
    if (geteuid() == 0)
        m_dropped = changeEffectiveCapabilities(false);
}

FilePermissionsApply::~FilePermissionsApply()
{
    if (m_dropped)
        changeEffectiveCapabilities(true);
}

int fileMode(const std::string& path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

namespace {

// Set before main: the program's time limit runs from its start.
const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();

}

double timeoutScale()
{
    static const double scale = [] {
        const char* value = g_getenv("VANTREL_TEST_TIMEOUT_SCALE");
        double parsed = value ? g_ascii_strtod(value, nullptr) : 1.0;
        // Text that is no number parses as 0 and, like any value below 1, gives 1: the scale never
        // shortens a wait.
        return parsed >= 1.0 ? parsed : 1.0;
    }();
    return scale;
}

double programTimeLimit()
{
    static const double limit = [] {
        const char* value = g_getenv("VANTREL_TEST_TIME_LIMIT");
        double parsed = value ? g_ascii_strtod(value, nullptr) : 0.0;
        return parsed > 0.0 ? parsed : 0.0;
    }();
    return limit;
}

double secondsSinceProgramStart()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - programStart).count();
}

double waitLimitWithin(double scaledSeconds, double programLimit, double elapsed)
{
    if (programLimit <= 0.0)
        return scaledSeconds;
    // The last thirtieth of the program's time (20 s at least) stays for
    // the failed test to report before the program stops itself (TestMain);
    // a program already past that still gives each wait a moment.
    double reserve = std::max(20.0, programLimit / 30.0);
    // With a limit of 300 s the reserve is 20 s. After 100 s, 180 s are left and a 20 s wait keeps
    // its length; after 270 s it is cut to 10 s; after 290 s the remainder is negative and the
    // wait gets 1 s.
    double left = programLimit - reserve - elapsed;
    return std::min(scaledSeconds, std::max(left, 1.0));
}

double scaledWaitLimit(double timeoutSeconds)
{
    return waitLimitWithin(timeoutSeconds * timeoutScale(), programTimeLimit(), secondsSinceProgramStart());
}

bool runUntil(const std::function<bool()>& done, double timeoutSeconds)
{
    return MainQueue::runUntil(done, scaledWaitLimit(timeoutSeconds));
}

void runFor(double seconds)
{
    MainQueue::runFor(seconds);
}

UnwrittenPipe::UnwrittenPipe(std::string path)
    : m_path(std::move(path))
{
    // g_error aborts the program, so the watcher never starts without its pipe.
    if (::mkfifo(m_path.c_str(), 0600) != 0)
        g_error("mkfifo %s failed", m_path.c_str());
    m_watcher = std::thread([this] {
        auto start = std::chrono::steady_clock::now();
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (std::chrono::steady_clock::now() - start < std::chrono::seconds(1))
                continue;
            // Opening the writing end without blocking succeeds only while
            // a reader has the pipe open; a non-blocking reader closes it
            // again at once, a blocked one waits for exactly this.
            int descriptor = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            // Without a reader the open fails and the loop goes on. Closing at once gives a
            // released reader end of file, so it does not go on to wait for data.
            if (descriptor >= 0) {
                m_readerWaited = true;
                ::close(descriptor);
            }
        }
    });
}

UnwrittenPipe::~UnwrittenPipe()
{
    stopAndTellWhetherAReaderWaited();
    ::unlink(m_path.c_str());
}

bool UnwrittenPipe::stopAndTellWhetherAReaderWaited()
{
    // The join comes before the flag is read, so the answer is final. A second call, such as the
    // destructor's after a test's own, skips the join and returns the same answer.
    m_stop = true;
    if (m_watcher.joinable())
        m_watcher.join();
    return m_readerWaited;
}

bool runPast(double seconds)
{
    // The callback shares ownership of the flag, so it never writes to a dead local of this
    // function.
    auto fired = std::make_shared<bool>(false);
    MainQueueWork marker = MainQueue::postAfter(seconds, [fired] { *fired = true; });
    // The limit leaves 10 s beyond the timer, before scaling and capping: runPast(2) allows 12 s
    // at scale 1.
    bool reached = runUntil([&] { return *fired; }, seconds + 10.0);
    marker.cancel();
    return reached;
}

}
