// Where the program's resources (fonts, CSS, page scripts, pictures, legal
// texts, translations) live: installed beside the binary, or the source tree's
// resources folder for a build that was not installed.
#pragma once

#include <optional>
#include <string>

namespace vantrel {

namespace Resources {

std::string directory();
// The full path of a resource file when it exists.
std::optional<std::string> path(const std::string& relativePath);
// The program's own executable, for relaunching.
std::string executablePath();
// The version text of this build.
std::string version();
// The build number of this build ("57").
std::string buildNumber();

}

}
