/*
 * Samples the memory of this process and of its web descendants from a process table, on a timer.
 * start() takes a sample and arms the timer; sample() hops to a serial queue, where measure()
 * reads the files, then back to the main queue, where publish() sets the observables. Only a weak
 * pointer to the monitor crosses those hops, so a result that comes back after the monitor's end
 * is dropped. The file helpers answer with an empty optional when a file can't be read or parsed,
 * so a process that exits midway drops out of the sums.
 */
#include "shell/MemoryMonitor.h"

#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <glib.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <vector>

namespace vantrel {

namespace {

// The process files read here are a few kilobytes.
constexpr uint64_t procFileBytes = 1024 * 1024;

// Made on first use and never deleted, so no static destructor takes the queue away at exit while
// a measurement may still be running.
SerialQueue& measuringQueue()
{
    static auto* queue = new SerialQueue("zelth.memory");
    return *queue;
}

std::string processFolder(const std::string& procRoot, pid_t pid)
{
    return procRoot + "/" + std::to_string(pid);
}

// The parent of a process from its "stat" line, whose second field (the
// command name in parentheses) may itself hold spaces and parentheses.
std::optional<pid_t> parentOf(const std::string& procRoot, pid_t pid)
{
    auto stat = readRegularFile(processFolder(procRoot, pid) + "/stat", procFileBytes);
    if (!stat)
        return std::nullopt;
    // The last parenthesis ends the name even when the name holds some: in "7 (a) b) S 1" the scan
    // starts after the second one and reads state S and parent 1.
    size_t close = stat->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    char state = 0;
    long parent = 0;
    if (std::sscanf(stat->c_str() + close + 1, " %c %ld", &state, &parent) != 2)
        return std::nullopt;
    return static_cast<pid_t>(parent);
}

// The program's file name, else the kernel's short command name; none when
// the process is gone. Read afresh for each process.
std::optional<std::string> programName(const std::string& procRoot, pid_t pid)
{
    std::string folder = processFolder(procRoot, pid);
    // The link comes first because Linux cuts "comm" to 15 characters. It can't be read for a
    // kernel thread or without rights on the process, and then the short name serves.
    if (gchar* target = g_file_read_link((folder + "/exe").c_str(), nullptr)) {
        gchar* base = g_path_get_basename(target);
        std::string name(base);
        g_free(base);
        g_free(target);
        // A replaced executable reads "name (deleted)".
        if (auto suffix = name.find(" (deleted)"); suffix != std::string::npos)
            name.erase(suffix);
        return name;
    }
    auto comm = readRegularFile(folder + "/comm", procFileBytes);
    if (!comm)
        return std::nullopt;
    while (!comm->empty() && comm->back() == '\n')
        comm->pop_back();
    return *comm;
}

// Matches the field at the start of a line only, colon included: "Pss" finds "Pss: 1200 kB" and
// gives 1228800 bytes, but passes over "Pss_Anon:" and "SwapPss:".
std::optional<uint64_t> kilobytesField(const std::string& text, const char* field)
{
    size_t at = 0;
    std::string prefix = std::string(field) + ":";
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(at, prefix.size(), prefix) == 0) {
            unsigned long long kilobytes = 0;
            if (std::sscanf(text.c_str() + at + prefix.size(), " %llu", &kilobytes) == 1)
                return static_cast<uint64_t>(kilobytes) * 1024;
            return std::nullopt;
        }
        // After a last line without a newline this lands past the text's size, which ends the
        // loop.
        at = end + 1;
    }
    return std::nullopt;
}

bool isWebProcessName(const std::string& name)
{
    return name.find("WebKit") != std::string::npos || name.find("WebContent") != std::string::npos;
}

}

MemoryMonitor& MemoryMonitor::shared()
{
    static auto* monitor = new MemoryMonitor();
    return *monitor;
}

MemoryMonitor::MemoryMonitor(std::string procRoot)
    : m_procRoot(std::move(procRoot))
    , m_alive(std::make_shared<MemoryMonitor*>(this))
{
}

MemoryMonitor::~MemoryMonitor()
{
    if (m_timer)
        m_timer->cancel();
}

void MemoryMonitor::start()
{
    if (m_timer)
        return;
    sample();
    std::weak_ptr<MemoryMonitor*> weak = m_alive;
    m_timer = MainQueue::repeating(interval, [weak] {
        if (auto alive = weak.lock())
            (*alive)->sample();
    });
}

void MemoryMonitor::sample()
{
    pid_t self = getpid();
    std::weak_ptr<MemoryMonitor*> weak = m_alive;
    // The work gets its own copy of the root, so nothing on the queue's thread reads the monitor;
    // the weak pointer is just passed along and locked on the main queue.
    measuringQueue().submit([self, weak, procRoot = m_procRoot] {
        Sample result = measure(self, procRoot);
        MainQueue::post([weak, result] {
            if (auto alive = weak.lock())
                (*alive)->publish(result);
        });
    });
}

void MemoryMonitor::publish(const Sample& sample)
{
    appBytes.set(sample.appBytes);
    webBytes.set(sample.webBytes);
    webProcesses.set(sample.webProcesses);
}

std::optional<uint64_t> MemoryMonitor::footprint(pid_t pid, const std::string& procRoot)
{
    std::string folder = processFolder(procRoot, pid);
    if (auto rollup = readRegularFile(folder + "/smaps_rollup", procFileBytes)) {
        if (auto pss = kilobytesField(*rollup, "Pss"))
            return pss;
    }
    // Reached when the rollup can't be read or has no Pss line. A zombie has no VmRSS line either,
    // so it yields none and is not counted.
    if (auto status = readRegularFile(folder + "/status", procFileBytes)) {
        if (auto resident = kilobytesField(*status, "VmRSS"))
            return resident;
    }
    return std::nullopt;
}

MemoryMonitor::Sample MemoryMonitor::measure(pid_t self, const std::string& procRoot)
{
    Sample result;
    // If the own footprint can't be read it counts as 0, and the web figures are still measured.
    result.appBytes = footprint(self, procRoot).value_or(0);

    // Every process's parent, to find this process's descendants: the web
    // processes may sit below a helper (a sandbox launcher, for instance).
    std::map<pid_t, std::vector<pid_t>> children;
    if (GDir* dir = g_dir_open(procRoot.c_str(), 0, nullptr)) {
        while (const char* entry = g_dir_read_name(dir)) {
            char* end = nullptr;
            long pid = std::strtol(entry, &end, 10);
            // Keeps entries that are wholly a positive number: "123" passes, "self" and "12a" do
            // not. This process is the root of the walk below, so it is not listed as anyone's
            // child.
            if (!end || *end || pid < 1 || pid == self)
                continue;
            if (auto parent = parentOf(procRoot, static_cast<pid_t>(pid)))
                children[*parent].push_back(static_cast<pid_t>(pid));
        }
        g_dir_close(dir);
    }

    std::vector<pid_t> pending { self };
    while (!pending.empty()) {
        pid_t parent = pending.back();
        pending.pop_back();
        auto found = children.find(parent);
        if (found == children.end())
            continue;
        for (pid_t pid : found->second) {
            // Pushed before its name is tested, so the walk goes on below processes that don't
            // count. With self 10, a launcher 20 under it and a web process 30 under that, only 30
            // is added.
            pending.push_back(pid);
            auto name = programName(procRoot, pid);
            if (!name || !isWebProcessName(*name))
                continue;
            // Gone between the listing and now: counted neither in bytes nor
            // as a process.
            auto bytes = footprint(pid, procRoot);
            if (!bytes)
                continue;
            result.webBytes += *bytes;
            result.webProcesses += 1;
        }
    }
    return result;
}

std::string formatMemory(uint64_t bytes)
{
    // 1.5 GiB prints as "1.5 Go" and leaves as "1,5 Go". Below 1 GiB the shift drops the fraction,
    // so 1023.9 MiB reads "1023 Mo".
    double gibibytes = static_cast<double>(bytes) / static_cast<double>(1ull << 30);
    if (gibibytes >= 1.0) {
        char text[32];
        std::snprintf(text, sizeof(text), "%.1f Go", gibibytes);
        std::string result(text);
        for (auto& character : result) {
            if (character == '.')
                character = ',';
        }
        return result;
    }
    return std::to_string(bytes >> 20) + " Mo";
}

}
