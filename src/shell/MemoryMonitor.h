// How much memory the browser uses: this process and the WebKit processes it
// started (web content, network), measured from /proc every 4 s off the main
// thread. Views follow the three observed figures. Main thread only, apart
// from measure(), which touches no shared state.
#pragma once

#include "platform/MainQueue.h"
#include "platform/Observable.h"

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class MemoryMonitor {
public:
    static constexpr double interval = 4.0;

    struct Sample {
        uint64_t appBytes { 0 };
        uint64_t webBytes { 0 };
        int64_t webProcesses { 0 };
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    static MemoryMonitor& shared();

    // `procRoot` is where the process table is read ("/proc").
    explicit MemoryMonitor(std::string procRoot = "/proc");
    ~MemoryMonitor();

    MemoryMonitor(const MemoryMonitor&) = delete;
    MemoryMonitor& operator=(const MemoryMonitor&) = delete;

    Observable<uint64_t> appBytes { 0 };
    Observable<uint64_t> webBytes { 0 };
    Observable<int64_t> webProcesses { 0 };

    // A first sample now, then one every 4 s; a second call does nothing.
    void start();
    bool isStarted() const { return m_timer.has_value(); }
    // Measures off the main thread and publishes on the main queue.
    void sample();
    // Stores each figure that changed.
    void publish(const Sample& sample);

    // One measurement of process `self` in the table under `procRoot`: its
    // own footprint, and the footprints of its descendants whose program
    // name contains "WebKit" or "WebContent". A process that is gone by the
    // time it is read is not counted.
    static Sample measure(pid_t self, const std::string& procRoot);
    // A process's footprint: its proportional set size (shared pages split
    // between the processes that map them, so figures of several processes
    // add up), else its resident size; none when the process is gone.
    static std::optional<uint64_t> footprint(pid_t pid, const std::string& procRoot);

private:
    std::string m_procRoot;
    std::optional<MainQueueWork> m_timer;
    // Expires with the monitor: a measurement finishing later publishes nothing.
    std::shared_ptr<MemoryMonitor*> m_alive;
};

// "1,5 Go" from 1 GiB on, else whole MiB: "300 Mo", "0 Mo".
std::string formatMemory(uint64_t bytes);

}
