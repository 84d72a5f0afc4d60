// What the machine says of its processors, memory and storage, read from
// the kernel's files (a folder laid out as /proc, so tests give their own)
// and from GIO's volume monitor for what may be taken out.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::SystemInfo {

// The machine's own kernel folder.
inline constexpr const char* procFolder = "/proc";

// {numOfProcessors, archName, modelName, features, processors: [{usage:
// {user, kernel, idle, total}}], temperatures}, in Chrome's shape, from
// "<folder>/cpuinfo" and "<folder>/stat"; none when they cannot be read.
std::optional<nlohmann::json> cpu(const std::string& folder);

// {capacity, availableCapacity} in bytes, from "<folder>/meminfo".
std::optional<nlohmann::json> memory(const std::string& folder);

// One mounted storage unit of a device.
struct StorageUnit {
    // Stable for the device while the program runs.
    std::string id;
    std::string name;
    // "fixed", "removable".
    std::string type { "fixed" };
    uint64_t capacity { 0 };
    std::string mountPath;
};

// The mounted devices listed in "<folder>/mounts" (pseudo file systems and
// the program's own sandboxes left out), each once.
std::vector<StorageUnit> storageUnits(const std::string& folder);

// The bytes free for the program on the unit mounted at `mountPath`.
std::optional<uint64_t> availableCapacity(const std::string& mountPath);

// Takes out (or unmounts) the removable unit mounted at `mountPath`; answers
// on the main loop "success", "in_use", "no_such_device" or "failure".
void eject(const std::string& mountPath, std::function<void(std::string)> done);

}
