// The file work around an extension's folder: the check of a freshly
// unpacked or copied folder and the copy of a developer's folder. Whether a
// path lies inside another is platform/PathContainment's to say.
#pragma once

#include "extensions/ExtensionArchive.h"
#include "platform/Error.h"

#include <optional>
#include <string>

namespace vantrel {

// Deletes every symbolic link under the folder (hidden entries included,
// links never followed). When an entry resolves outside the folder, deletes
// the whole folder and fails with code 6. A folder that cannot be read is
// left as it is.
std::optional<Error> sanitizeExtensionFolder(const std::string& folder);

// Copies a developer's folder into `target` (created, owner-only) through
// the program's bounded copier: plain files and folders only, a link that
// stays inside left out and never followed, and the folder `skipping` (the
// profile's extensions) never entered, so a folder that holds it cannot copy
// into itself. Refused whole (code 6) when it holds more than the limits
// allow (a file that grows while it is copied counts as it grows), a link
// that leads out of it, or a pipe, socket or device. Code 7 when something
// cannot be read or written. The caller removes `target` on failure.
std::optional<Error> copyExtensionFolder(const std::string& source, const std::string& target, const std::string& skipping, ExtensionArchiveLimits limits = {});

// Whether the folder holds a regular file (not a link) of that name.
bool holdsRegularFile(const std::string& folder, const std::string& name);

}
