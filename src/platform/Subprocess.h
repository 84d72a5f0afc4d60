// Child processes, always from an argument vector: no shell string is ever
// built from data.
#pragma once

#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace vantrel::Subprocess {

// Starts the program and returns its process id, or none when it could not
// be started. The child is detached: it outlives this process.
std::optional<int> spawnDetached(const std::vector<std::string>& argv);

struct DetachedOptions {
    // Variables set (or replaced) in the child's environment.
    std::vector<std::pair<std::string, std::string>> environment;
    // Where the child's output and errors are appended (a private file);
    // none sends them to the null device.
    std::optional<std::string> logPath;
};

// As above, in a session and process group of its own (a signal meant for
// this program's group does not reach it).
std::optional<int> spawnDetached(const std::vector<std::string>& argv, const DetachedOptions& options);

}
