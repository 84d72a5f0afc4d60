// The folder and the last part of a file path.
#pragma once

#include <string>

namespace vantrel {

// The folder that holds `path` and the last part of `path`, as
// g_path_get_dirname and g_path_get_basename give them ("." and "/" for the
// odd cases).
std::string parentOf(const std::string& path);
std::string baseNameOf(const std::string& path);

}
