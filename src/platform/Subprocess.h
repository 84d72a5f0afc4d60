// Child processes, always from an argument vector: no shell string is ever
// built from data.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantrel::Subprocess {

// Starts the program and returns its process id, or none when it could not
// be started. The child is detached: it outlives this process.
std::optional<int> spawnDetached(const std::vector<std::string>& argv);

}
