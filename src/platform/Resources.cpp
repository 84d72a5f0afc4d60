/*
 * Finds the resources folder from the running binary and builds file paths under it, falling back
 * to the folder compiled into the build. The folder is worked out at the first call and kept for
 * the run.
 */
#include "platform/Resources.h"

#include <glib.h>

#include <unistd.h>

#include <climits>

namespace vantrel::Resources {

std::string executablePath()
{
    char buffer[PATH_MAX];
    // readlink adds no final NUL, so the returned length alone marks the end.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(length));
}

std::string directory()
{
    static const std::string resolved = [] {
        std::string executable = executablePath();
        if (!executable.empty()) {
            char* folder = g_path_get_dirname(executable.c_str());
            // For /usr/bin/vantrel this gives /usr/bin/../share/vantrel, accepted only if it holds
            // a css folder.
            std::string installed = std::string(folder) + "/../share/vantrel";
            g_free(folder);
            if (g_file_test((installed + "/css").c_str(), G_FILE_TEST_IS_DIR))
                return installed;
        }
        return std::string(VANTREL_SOURCE_RESOURCES);
    }();
    return resolved;
}

std::optional<std::string> path(const std::string& relativePath)
{
    std::string full = directory() + "/" + relativePath;
    if (!g_file_test(full.c_str(), G_FILE_TEST_IS_REGULAR))
        return std::nullopt;
    return full;
}

std::string version()
{
    return VANTREL_VERSION;
}

std::string buildNumber()
{
    return VANTREL_BUILD_NUMBER;
}

}
