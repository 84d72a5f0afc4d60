/*
 * Turns the kernel's text files and GIO's list of mounts into the values behind a system
 * information interface. cpu() and memory() parse "key: value" lines into JSON, and storageUnits()
 * joins the mounts file with statvfs() for sizes and GIO for names and removability. Nothing is
 * cached: each call reads its sources again, so processor times are running totals that a caller
 * must subtract between two calls to get a load. eject() finds its mount by path, as
 * storageUnits() does, and finishes in a GIO callback.
 */
#include "platform/SystemInfo.h"

#include "platform/FileSystem.h"

#include <gio/gio.h>
#include <glib.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace vantrel::SystemInfo {

namespace {

using nlohmann::json;

// A machine with a thousand processors writes a few megabytes.
constexpr uint64_t maximumKernelFileBytes = 8u << 20;

std::optional<std::string> kernelFile(const std::string& folder, const char* name)
{
    return readRegularFile(folder + "/" + name, maximumKernelFileBytes);
}

std::string trimmed(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t\r");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// A whole number at the start of `text`, or none.
std::optional<uint64_t> number(const std::string& text)
{
    // strtoull() would accept a sign and wrap "-1" to a huge value, so the first character must be
    // a digit. Text after the digits is ignored ("16384 kB" gives 16384), and a number too large
    // for the type sets errno and gives none.
    std::string value = trimmed(text);
    if (value.empty() || value[0] < '0' || value[0] > '9')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(value.c_str(), &end, 10);
    if (errno)
        return std::nullopt;
    return parsed;
}

// The "\040" escapes of a path in the mounts file.
std::string unescaped(const std::string& text)
{
    std::string result;
    // "My\040Disk" becomes "My Disk": octal 040 is 32, a space. The three digits are skipped here
    // and the backslash by the loop's own step. A backslash without three octal digits after it is
    // copied as it stands.
    for (size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\\' && index + 3 < text.size()) {
            std::string digits = text.substr(index + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                result += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
                index += 3;
                continue;
            }
        }
        result += text[index];
    }
    return result;
}

// The first 16 hexadecimal digits of a hash of the device's path. The id depends on that path
// alone, so repeated listings agree without any stored table.
std::string unitID(const std::string& device)
{
    char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA1, device.c_str(), -1);
    std::string id = std::string(digest).substr(0, 16);
    g_free(digest);
    return id;
}

// The GIO mount whose root is `mountPath`, with a reference.
GMount* mountAt(const std::string& mountPath)
{
    GVolumeMonitor* monitor = g_volume_monitor_get();
    GList* mounts = g_volume_monitor_get_mounts(monitor);
    GMount* found = nullptr;
    for (GList* item = mounts; item; item = item->next) {
        GMount* mount = G_MOUNT(item->data);
        GFile* root = g_mount_get_root(mount);
        char* path = root ? g_file_get_path(root) : nullptr;
        // The first match wins, and it alone gets an extra reference, which the caller must
        // release. The list's own references are dropped below, so without the extra one the
        // result could be freed on return.
        if (!found && path && mountPath == path)
            found = G_MOUNT(g_object_ref(mount));
        g_free(path);
        if (root)
            g_object_unref(root);
    }
    g_list_free_full(mounts, g_object_unref);
    g_object_unref(monitor);
    return found;
}

// A mount counts as removable when it can be ejected itself, or when its drive or the drive's
// medium can be taken out. Null, for a path GIO does not list, counts as fixed.
bool removable(GMount* mount)
{
    if (!mount)
        return false;
    if (g_mount_can_eject(mount))
        return true;
    GDrive* drive = g_mount_get_drive(mount);
    bool result = drive && (g_drive_is_removable(drive) || g_drive_is_media_removable(drive));
    if (drive)
        g_object_unref(drive);
    return result;
}

}

std::optional<json> cpu(const std::string& folder)
{
    auto info = kernelFile(folder, "cpuinfo");
    auto stat = kernelFile(folder, "stat");
    if (!info || !stat)
        return std::nullopt;
    // Processors are counted by their "processor" lines. The model and flags repeat for every
    // processor, so the first value that is not empty is kept. Keys are compared with their case:
    // "processor" is a counter, "Processor" a model name.
    int count = 0;
    std::string model;
    std::string flags;
    std::istringstream lines(*info);
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = trimmed(line.substr(0, colon));
        std::string value = trimmed(line.substr(colon + 1));
        if (key == "processor")
            ++count;
        else if ((key == "model name" || key == "Processor" || key == "cpu model") && model.empty())
            model = value;
        else if ((key == "flags" || key == "Features") && flags.empty())
            flags = value;
    }
    // Chrome names these of the processor's features.
    static const std::map<std::string, std::string> known {
        { "mmx", "mmx" }, { "sse", "sse" }, { "sse2", "sse2" }, { "pni", "sse3" }, { "ssse3", "ssse3" }, { "sse4_1", "sse4_1" },
        { "sse4_2", "sse4_2" }, { "avx", "avx" },
    };
    // Collected in a set and then written in the fixed order of the list below, so the order of
    // the kernel's flags does not show in the result.
    std::set<std::string> present;
    std::istringstream words(flags);
    for (std::string word; words >> word;) {
        if (auto found = known.find(word); found != known.end())
            present.insert(found->second);
    }
    json features = json::array();
    for (const char* name : { "mmx", "sse", "sse2", "sse3", "ssse3", "sse4_1", "sse4_2", "avx" }) {
        if (present.count(name))
            features.push_back(name);
    }

    json processors = json::array();
    std::istringstream statLines(*stat);
    for (std::string line; std::getline(statLines, line);) {
        // "cpuN user nice system idle iowait irq softirq …"; "cpu " is the sum.
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        // The first field is the "cpuN" name; up to seven numbers follow and later columns are
        // ignored. Reading stops at the first field that is not a number.
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        std::vector<uint64_t> values;
        for (std::string field; fields >> field && values.size() < 7;) {
            auto value = number(field);
            if (!value)
                break;
            values.push_back(*value);
        }
        if (values.size() < 4)
            continue;
        // Lines with four to six numbers are filled up with zeros, so the indexes below are always
        // valid. "cpu0 100 20 30 400 50 6 7" gives user 120 (100 + 20), kernel 43 (30 + 6 + 7),
        // idle 450 (400 + 50) and total 613.
        values.resize(7, 0);
        uint64_t user = values[0] + values[1];
        uint64_t kernel = values[2] + values[5] + values[6];
        uint64_t idle = values[3] + values[4];
        processors.push_back({ { "usage", { { "user", user }, { "kernel", kernel }, { "idle", idle }, { "total", user + kernel + idle } } } });
    }
    // Where cpuinfo has no "processor" lines, the per-processor lines of the stat file give the
    // count.
    if (count == 0)
        count = static_cast<int>(processors.size());
    struct utsname names;
    std::string arch = uname(&names) == 0 ? names.machine : "";
    return json {
        { "numOfProcessors", count },
        { "archName", arch },
        { "modelName", model },
        { "features", features },
        { "processors", processors },
        { "temperatures", json::array() },
    };
}

std::optional<json> memory(const std::string& folder)
{
    auto info = kernelFile(folder, "meminfo");
    if (!info)
        return std::nullopt;
    std::optional<uint64_t> total, available, free;
    std::istringstream lines(*info);
    for (std::string line; std::getline(lines, line);) {
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        auto value = number(line.substr(colon + 1));
        // Values are in units of 1024 bytes. One that would overflow when multiplied is skipped
        // like an unreadable one. "MemTotal: 16384 kB" becomes 16777216.
        if (!value || *value > UINT64_MAX / 1024)
            continue;
        if (key == "MemTotal")
            total = *value * 1024;
        else if (key == "MemAvailable")
            available = *value * 1024;
        else if (key == "MemFree")
            free = *value * 1024;
    }
    if (!total)
        return std::nullopt;
    // MemAvailable also counts memory the kernel can reclaim, so it is preferred. Kernels that
    // lack it leave MemFree, and with neither the answer is 0.
    return json { { "capacity", *total }, { "availableCapacity", available.value_or(free.value_or(0)) } };
}

std::vector<StorageUnit> storageUnits(const std::string& folder)
{
    std::vector<StorageUnit> units;
    auto mounts = kernelFile(folder, "mounts");
    if (!mounts)
        return units;
    std::set<std::string> devices;
    std::istringstream lines(*mounts);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string device, path, type;
        if (!(fields >> device >> path >> type))
            continue;
        // Unescaped before any use: statvfs() and the comparison with GIO's paths need the real
        // path, not its form in the mounts file.
        device = unescaped(device);
        path = unescaped(path);
        // Devices only: not the kernel's own file systems, nor the loop
        // images of sandboxed applications.
        if (device.rfind("/dev/", 0) != 0 || device.rfind("/dev/loop", 0) == 0 || !devices.insert(device).second)
            continue;
        struct statvfs sizes;
        if (statvfs(path.c_str(), &sizes) != 0)
            continue;
        StorageUnit unit;
        unit.id = unitID(device);
        unit.mountPath = path;
        // f_blocks counts units of f_frsize, not f_bsize. The cast comes before the product so
        // that it is computed in 64 bits.
        unit.capacity = static_cast<uint64_t>(sizes.f_blocks) * sizes.f_frsize;
        GMount* mount = mountAt(path);
        if (mount) {
            char* name = g_mount_get_name(mount);
            unit.name = name ? name : "";
            g_free(name);
        }
        // Without a name from GIO the last part of the mount path serves. The root has no such
        // part, so it is named after its device.
        if (unit.name.empty()) {
            char* base = g_path_get_basename(path.c_str());
            unit.name = path == "/" ? device : base;
            g_free(base);
        }
        unit.type = removable(mount) ? "removable" : "fixed";
        if (mount)
            g_object_unref(mount);
        units.push_back(std::move(unit));
    }
    return units;
}

std::optional<uint64_t> availableCapacity(const std::string& mountPath)
{
    struct statvfs sizes;
    if (statvfs(mountPath.c_str(), &sizes) != 0)
        return std::nullopt;
    // f_bavail leaves out the blocks reserved for the superuser, so this can be less than all the
    // free space.
    return static_cast<uint64_t>(sizes.f_bavail) * sizes.f_frsize;
}

void eject(const std::string& mountPath, std::function<void(std::string)> done)
{
    // From here this function owns a reference to the mount, and each way out has to release it.
    // The two early answers call `done` before eject() returns; the others arrive later, from the
    // callback.
    GMount* mount = mountAt(mountPath);
    if (!mount)
        return done("no_such_device");
    // The callback is a plain C function pointer and cannot capture, so its state travels in this
    // heap object. `ejecting` is kept because the finish call has to match the call that began the
    // operation.
    struct Request {
        std::function<void(std::string)> done;
        bool ejecting;
    };
    bool ejecting = g_mount_can_eject(mount);
    if (!ejecting && !g_mount_can_unmount(mount)) {
        g_object_unref(mount);
        return done("failure");
    }
    auto finished = [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership, so the request is freed however the callback ends.
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        GError* error = nullptr;
        bool ok = request->ejecting ? g_mount_eject_with_operation_finish(G_MOUNT(source), result, &error)
                                    : g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &error);
        std::string outcome = ok ? "success" : (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_BUSY) ? "in_use" : "failure");
        if (error)
            g_error_free(error);
        request->done(outcome);
    };
    auto* request = new Request { std::move(done), ejecting };
    // Ejecting is preferred and unmounting is the fallback. No force flag is given, so a busy unit
    // fails with G_IO_ERROR_BUSY, reported as "in_use". GIO keeps its own reference to the mount
    // while the operation runs.
    if (ejecting)
        g_mount_eject_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, finished, request);
    else
        g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, finished, request);
    g_object_unref(mount);
}

}
