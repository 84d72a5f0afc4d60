// Reading a file that someone else controls (an extension's folder, a file
// a page or a package put there): only a regular file, and only up to a
// size the caller names, so a link to /dev/zero, a pipe or a huge file
// cannot hang the program or fill its memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vantrel {

// The whole file, or none when it is missing, unreadable, not a regular
// file, or larger than `maximumBytes` (also when it grows past it while
// being read). Moves nothing aside: the file is not the program's own.
std::optional<std::string> readRegularFile(const std::string& path, size_t maximumBytes);

}
