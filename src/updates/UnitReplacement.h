// Puts a staged install unit in place of the running one so that a program
// is always there: the old folder is renamed aside (inside the staged unit's
// working folder, on the same file system), the new one is renamed into its
// place, the old one comes back when that fails, and only after success is
// it moved to the Trash (deleted when there is no Trash). Renames only, no
// copies: each step is one atomic change.
#pragma once

#include "platform/Error.h"

#include <optional>
#include <string>

namespace vantrel {

// Replaces the folder at `bundlePath` with `stagedPath`; `workingFolder`
// holds the staged unit and is removed after success. None on success, else
// the error (the old folder is then where it was).
std::optional<Error> replaceInstallUnit(const std::string& bundlePath, const std::string& stagedPath, const std::string& workingFolder);

}
