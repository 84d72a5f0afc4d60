#include "platform/FileSystem.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <ctime>

namespace vantrel {

std::string ensureDirectory(const std::string& path)
{
    g_mkdir_with_parents(path.c_str(), 0755);
    return path;
}

bool writeAtomically(const std::string& bytes, const std::string& path)
{
    return g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
        G_FILE_SET_CONTENTS_CONSISTENT, 0644, nullptr);
}

std::optional<std::string> readFile(const std::string& path)
{
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr))
        return std::nullopt;
    std::string result(contents, length);
    g_free(contents);
    return result;
}

bool fileExists(const std::string& path)
{
    return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
}

bool directoryExists(const std::string& path)
{
    return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

bool isOversizedStoredFile(const std::string& path)
{
    GStatBuf status;
    return g_stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) > maximumStoredFileBytes;
}

std::optional<std::string> setAsideDamagedFile(const std::string& path, Date when)
{
    bool oversized = isOversizedStoredFile(path);
    auto contents = oversized ? std::optional<std::string>(std::string()) : readFile(path);
    if (!contents)
        return std::nullopt;
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &utc);
    std::string aside = path + ".corrupt-" + stamp;
    // Two damaged loads in the same second keep the first copy.
    if (fileExists(aside))
        return aside;
    if (oversized)
        return g_rename(path.c_str(), aside.c_str()) == 0 ? std::optional<std::string>(aside) : std::nullopt;
    if (!writeAtomically(*contents, aside))
        return std::nullopt;
    return aside;
}

void removeRecursively(const std::string& path)
{
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK) || !g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        g_remove(path.c_str());
        return;
    }
    if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir))
            removeRecursively(joinPath(path, name));
        g_dir_close(dir);
    }
    g_rmdir(path.c_str());
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

}
