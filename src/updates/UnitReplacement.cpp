/*
 * Swaps two install folders by renaming and puts the old one back if the second rename fails.
 * replaceInstallUnit() makes the moves in order and discards the old folder only once the new one
 * is in place; failures come back as a localized Error built from errno.
 */
#include "updates/UnitReplacement.h"

#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "platform/PathParts.h"

#include <giomm/file.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>

namespace vantrel {

namespace {

Error replacementFailure(int code)
{
    return Error::make(code, formatL("Impossible de remplacer Vantrel : %@", { g_strerror(code) }));
}

// The old folder goes to the Trash under its own name; without a Trash it
// is deleted.
void discard(const std::string& path)
{
    try {
        if (Gio::File::create_for_path(path)->trash())
            return;
    } catch (const Glib::Error&) {
    }
    removeRecursively(path);
}

}

std::optional<Error> replaceInstallUnit(const std::string& bundlePath, const std::string& stagedPath, const std::string& workingFolder)
{
    std::string aside = joinPath(workingFolder, "previous");
    // EEXIST is accepted so that a "previous" folder left by an earlier attempt can be used again.
    if (g_mkdir(aside.c_str(), 0700) != 0 && errno != EEXIST)
        return replacementFailure(errno);
    std::string previous = joinPath(aside, baseNameOf(bundlePath));

    if (std::rename(bundlePath.c_str(), previous.c_str()) != 0)
        return replacementFailure(errno);
    if (std::rename(stagedPath.c_str(), bundlePath.c_str()) != 0) {
        // Saved first, since the rename back may overwrite errno.
        int code = errno;
        // Never leave no program: the old folder goes back.
        std::rename(previous.c_str(), bundlePath.c_str());
        return replacementFailure(code);
    }
    discard(previous);
    removeRecursively(workingFolder);
    return std::nullopt;
}

}
