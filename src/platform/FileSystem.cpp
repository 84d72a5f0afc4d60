#include "platform/FileSystem.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

namespace {

int folderMode(FileAccess access)
{
    return access == FileAccess::ownerOnly ? 0700 : 0755;
}

int fileMode(FileAccess access)
{
    return access == FileAccess::ownerOnly ? 0600 : 0644;
}

// Files that could be neither read nor moved aside: saving over them would
// destroy what the user had, so writes to them are refused for the run.
struct ProtectedFiles {
    std::mutex lock;
    std::set<std::string> paths;
};

ProtectedFiles& protectedFiles()
{
    static auto* files = new ProtectedFiles;
    return *files;
}

std::atomic<bool> refusingWrites { false };

bool isProtected(const std::string& path)
{
    auto& files = protectedFiles();
    std::lock_guard guard(files.lock);
    return files.paths.contains(path);
}

void protect(const std::string& path)
{
    auto& files = protectedFiles();
    std::lock_guard guard(files.lock);
    files.paths.insert(path);
}

std::string asideStamp(Date when)
{
    std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc {};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &utc);
    return stamp;
}

// Moves something that cannot be read out of the store's way. A name taken
// by an earlier copy of the same second gets a counter, so no copy replaces
// another.
std::optional<std::string> moveAside(const std::string& path, Date when)
{
    std::string base = path + ".corrupt-" + asideStamp(when);
    for (int attempt = 1; attempt < 100; ++attempt) {
        std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        struct stat existing;
        if (::lstat(aside.c_str(), &existing) == 0)
            continue;
        if (::rename(path.c_str(), aside.c_str()) == 0)
            return aside;
        return std::nullopt;
    }
    return std::nullopt;
}

void setAsideUnreadable(const std::string& path, int error, Date when)
{
    const char* reason = g_strerror(error);
    if (auto aside = moveAside(path, when)) {
        g_warning("Could not read %s (%s): it was moved to %s and the store starts without it.", path.c_str(), reason, aside->c_str());
        return;
    }
    int moveError = errno;
    protect(path);
    g_warning("Could not read %s (%s) nor move it aside (%s): it is kept as it is and changes to it are not saved in this run.",
        path.c_str(), reason, g_strerror(moveError));
}

}

std::string ensureDirectory(const std::string& path, FileAccess access)
{
    if (writesRefused())
        return path;
    g_mkdir_with_parents(path.c_str(), folderMode(access));
    return path;
}

std::string ensurePrivateDirectory(const std::string& path)
{
    if (writesRefused())
        return path;
    g_mkdir_with_parents(path.c_str(), 0700);
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & 077) != 0 && info.st_uid == ::geteuid())
        ::chmod(path.c_str(), 0700);
    return path;
}

void preparePrivateFile(const std::string& path)
{
    if (writesRefused())
        return;
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (descriptor < 0)
        return;
    struct stat info;
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 077) != 0 && info.st_uid == ::geteuid())
        ::fchmod(descriptor, 0600);
    ::close(descriptor);
}

bool writeAtomically(const std::string& bytes, const std::string& path, FileAccess access)
{
    if (writesRefused() || isProtected(path))
        return false;
    return g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
        G_FILE_SET_CONTENTS_CONSISTENT, fileMode(access), nullptr);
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

namespace {

struct CheckedRead {
    enum class Outcome { read, missing, unreadable, oversized };
    Outcome outcome { Outcome::missing };
    std::string contents;
    int error { 0 };
};

CheckedRead readChecked(const std::string& path, uint64_t maximumBytes, FinalLink link = FinalLink::follow)
{
    using Outcome = CheckedRead::Outcome;
    // Non-blocking, so a pipe in the file's place cannot hang the start.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (link == FinalLink::refuse ? O_NOFOLLOW : 0);
    int descriptor = ::open(path.c_str(), flags);
    if (descriptor < 0) {
        int error = errno;
        // Nothing there (a dangling link counts as nothing).
        if (error == ENOENT || error == ENOTDIR)
            return { Outcome::missing, {}, error };
        return { Outcome::unreadable, {}, error };
    }
    struct stat info {};
    bool statted = ::fstat(descriptor, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode)) {
        int error = !statted ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(descriptor);
        return { Outcome::unreadable, {}, error };
    }
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maximumBytes) {
        ::close(descriptor);
        return { Outcome::oversized, {}, EFBIG };
    }
    CheckedRead result;
    result.outcome = Outcome::read;
    result.contents.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(descriptor, buffer, sizeof(buffer));
        if (count > 0) {
            // A file that grows while it is read is held to the limit too.
            if (result.contents.size() + static_cast<size_t>(count) > maximumBytes) {
                ::close(descriptor);
                return { Outcome::oversized, {}, EFBIG };
            }
            result.contents.append(buffer, static_cast<size_t>(count));
            continue;
        }
        if (count == 0)
            break;
        if (errno == EINTR)
            continue;
        int error = errno;
        ::close(descriptor);
        return { Outcome::unreadable, {}, error };
    }
    ::close(descriptor);
    return result;
}

}

std::optional<std::string> readStoreFile(const std::string& path, uint64_t maximumBytes, Date when)
{
    auto read = readChecked(path, maximumBytes);
    switch (read.outcome) {
    case CheckedRead::Outcome::read:
        return std::move(read.contents);
    case CheckedRead::Outcome::missing:
        // The store's fallback, and its first save creates the file.
        return std::nullopt;
    case CheckedRead::Outcome::unreadable:
    case CheckedRead::Outcome::oversized:
        setAsideUnreadable(path, read.error, when);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> readStoreFile(const std::string& path, Date when)
{
    return readStoreFile(path, maximumStoredFileBytes, when);
}

std::optional<std::string> readRegularFile(const std::string& path, uint64_t maximumBytes, FinalLink link)
{
    auto read = readChecked(path, maximumBytes, link);
    if (read.outcome != CheckedRead::Outcome::read)
        return std::nullopt;
    return std::move(read.contents);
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
    auto contents = oversized ? std::optional<std::string>(std::string()) : readRegularFile(path, maximumStoredFileBytes);
    if (!contents)
        return std::nullopt;
    std::string aside = path + ".corrupt-" + asideStamp(when);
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

namespace vantrel {

void refuseWritesFromNowOn()
{
    refusingWrites = true;
}

bool writesRefused()
{
    return refusingWrites;
}

}
