// Shared helpers for the test programs.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace vantrel::test {

// A fresh folder under the system's temporary folder.
std::string makeTemporaryFolder(const std::string& prefix = "vantrel-test");

// The per-program root that holds the XDG folders of the test run.
std::string& testHome();

// A temporary folder removed with everything in it when the holder dies.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const;

private:
    std::string m_path;
};

// While it lives, file permissions bind the calling thread even when the
// tests run as root (its capabilities to pass over them are set aside), so
// a file of mode 000 is really unreadable. Nothing changes for other users.
class FilePermissionsApply {
public:
    FilePermissionsApply();
    ~FilePermissionsApply();
    FilePermissionsApply(const FilePermissionsApply&) = delete;
    FilePermissionsApply& operator=(const FilePermissionsApply&) = delete;

private:
    bool m_dropped { false };
};

// The permission bits of a file or folder (0600, 0700...), or -1.
int fileMode(const std::string& path);

// Runs the main loop until `done` or the timeout; returns whether done.
// The timeout is a limit, never a pause: builds that run slower (the
// sanitized one) stretch it by VANTREL_TEST_TIMEOUT_SCALE. The result must
// be checked: a wait that timed out unnoticed lets the checks after it pass
// on a state that never came. Time that passes on purpose (before checking
// that something did not happen) goes through runPast of TestWaits.h.
// A wait's limit also stays well inside the program's own time limit
// (VANTREL_TEST_TIME_LIMIT, which ctest's is passed as), so that a wait
// that never ends fails with its message instead of the whole program
// being killed without one.
[[nodiscard]] bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 20.0);
// How much longer than a quiet machine's this build's waits may take
// (VANTREL_TEST_TIMEOUT_SCALE, at least 1).
double timeoutScale();
void runFor(double seconds);

// `timeoutSeconds` as runUntil stretches and bounds it, for waits that keep
// their own clock (a loop on another thread, a child process).
double scaledWaitLimit(double timeoutSeconds);
// The rule itself: a wait of `scaledSeconds` in a program allowed
// `programLimit` seconds (0: no limit) that has run for `elapsed`.
double waitLimitWithin(double scaledSeconds, double programLimit, double elapsed);

// The program's time limit in seconds (0 when it has none), and the time
// since it started.
double programTimeLimit();
double secondsSinceProgramStart();

// A named pipe that nobody writes to, standing where a file is expected.
// A reader that opens it without O_NONBLOCK would wait for a writer forever:
// while the pipe lives, a watcher thread looks for such a reader (from a
// second on), lets it go by opening and closing the writing end, and
// remembers it, so a test that meets the fault fails instead of hanging.
class UnwrittenPipe {
public:
    explicit UnwrittenPipe(std::string path);
    ~UnwrittenPipe();
    UnwrittenPipe(const UnwrittenPipe&) = delete;
    UnwrittenPipe& operator=(const UnwrittenPipe&) = delete;

    const std::string& path() const { return m_path; }
    // Stops watching; true when a reader was found waiting on the pipe.
    bool stopAndTellWhetherAReaderWaited();

private:
    std::string m_path;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_readerWaited { false };
    std::thread m_watcher;
};

}
