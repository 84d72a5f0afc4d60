#include "platform/FileSystem.h"

#include "platform/DamagedFileReports.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <dirent.h>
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

// Moves something that cannot be used out of the store's way. A name taken
// by an earlier set-aside of the same second gets a counter, so none
// replaces another.
std::optional<std::string> moveAside(const std::string& path, Date when)
{
    std::string base = path + ".corrupt-" + asideStamp(when);
    for (int attempt = 1; attempt < 100; ++attempt) {
        std::string aside = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        struct stat existing;
        if (::lstat(aside.c_str(), &existing) == 0)
            continue;
        // Never over a name taken in the meantime; a file system without
        // that guarantee gets the plain rename the check above prepared.
        int moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EEXIST)
            continue;
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS))
            moved = ::rename(path.c_str(), aside.c_str());
        if (moved != 0)
            return std::nullopt;
        // What was set aside is the user's data: theirs alone, whatever mode
        // the damaged file had (a link or a folder keeps its own).
        if (::lstat(aside.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && (existing.st_mode & 077) != 0 && existing.st_uid == ::geteuid())
            ::chmod(aside.c_str(), 0600);
        return aside;
    }
    errno = EEXIST;
    return std::nullopt;
}

}

std::string ensureDirectory(const std::string& path, FileAccess access)
{
    if (writesRefused())
        return path;
    g_mkdir_with_parents(path.c_str(), folderMode(access));
    return path;
}

std::string ensurePrivateDirectory(const std::string& path, FinalLink link)
{
    if (writesRefused())
        return path;
    struct stat found;
    if (link == FinalLink::refuse && ::lstat(path.c_str(), &found) == 0 && !S_ISDIR(found.st_mode)) {
        // A link put where the program keeps a folder of its own leads to
        // someone's folder: making it private, writing into it or emptying
        // it would change what is not the program's. It goes out of the
        // way as it is, and so does a file in a folder's place.
        setAsideDamagedFile(path);
    }
    g_mkdir_with_parents(path.c_str(), 0700);
    // The mode is changed on the folder opened, never through a link put
    // there in the meantime.
    int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (link == FinalLink::refuse ? O_NOFOLLOW : 0));
    if (folder < 0)
        return path;
    struct stat info;
    if (::fstat(folder, &info) == 0 && (info.st_mode & 077) != 0 && info.st_uid == ::geteuid())
        ::fchmod(folder, 0700);
    ::close(folder);
    return path;
}

namespace {

void setAsideLinksAt(int folder, const std::string& path, int depth)
{
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return;
    }
    std::vector<std::string> links;
    std::vector<std::string> folders;
    while (struct dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info;
        if (::fstatat(::dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(info.st_mode))
            links.push_back(name);
        else if (S_ISDIR(info.st_mode) && depth > 1)
            folders.push_back(name);
    }
    for (const auto& name : folders) {
        int inner = ::openat(::dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0)
            setAsideLinksAt(inner, joinPath(path, name), depth - 1);
    }
    ::closedir(listing);
    for (const auto& name : links)
        setAsideDamagedFile(joinPath(path, name));
}

}

void setAsideLinksWithin(const std::string& folder, int depth)
{
    if (writesRefused() || depth < 1)
        return;
    int opened = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (opened >= 0)
        setAsideLinksAt(opened, folder, depth);
}

void preparePrivateFile(const std::string& path)
{
    int descriptor = openOwnFileForWriting(path);
    if (descriptor >= 0)
        ::close(descriptor);
}

int openOwnFileForWriting(const std::string& path, int flags)
{
    if (writesRefused()) {
        errno = EROFS;
        return -1;
    }
    // Non-blocking, so a pipe in the file's place cannot hold the caller (it
    // refuses a writer without a reader); never through a link.
    int openFlags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | flags;
    int descriptor = ::open(path.c_str(), openFlags, 0600);
    if (descriptor < 0 && errno == ELOOP) {
        // A link put where the program keeps its own file: writing through
        // it would change a file elsewhere, so it goes out of the way, as
        // it is, and a file of the program's own takes its place.
        struct stat link;
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) || !setAsideDamagedFile(path)) {
            errno = ELOOP;
            return -1;
        }
        descriptor = ::open(path.c_str(), openFlags | O_EXCL, 0600);
    }
    if (descriptor < 0)
        return -1;
    struct stat info;
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        errno = EINVAL;
        return -1;
    }
    // A file from an older version may be readable by others.
    if ((info.st_mode & 077) != 0 && info.st_uid == ::geteuid())
        ::fchmod(descriptor, 0600);
    // A regular file: blocking writes from here, as a child writing its log
    // expects.
    int status = ::fcntl(descriptor, F_GETFL);
    if (status >= 0)
        ::fcntl(descriptor, F_SETFL, status & ~O_NONBLOCK);
    return descriptor;
}

bool writeAtomically(const std::string& bytes, const std::string& path, FileAccess access)
{
    return writeAtomicallyOrError(bytes, path, access) == 0;
}

namespace {

// The system's error number behind a file error of GLib.
int errorNumber(const GError* error)
{
    if (!error || error->domain != G_FILE_ERROR)
        return EIO;
    switch (error->code) {
    case G_FILE_ERROR_NOSPC:
        return ENOSPC;
    case G_FILE_ERROR_ROFS:
        return EROFS;
    case G_FILE_ERROR_ACCES:
        return EACCES;
    case G_FILE_ERROR_PERM:
        return EPERM;
    case G_FILE_ERROR_NOENT:
        return ENOENT;
    case G_FILE_ERROR_NOTDIR:
        return ENOTDIR;
    case G_FILE_ERROR_ISDIR:
        return EISDIR;
    case G_FILE_ERROR_NAMETOOLONG:
        return ENAMETOOLONG;
    default:
        return EIO;
    }
}

}

int writeAtomicallyOrError(const std::string& bytes, const std::string& path, FileAccess access)
{
    if (writesRefused() || isProtected(path))
        return ECANCELED;
    GError* error = nullptr;
    if (g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), G_FILE_SET_CONTENTS_CONSISTENT, fileMode(access), &error))
        return 0;
    int number = errorNumber(error);
    g_clear_error(&error);
    return number;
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

// Opens `path` for reading without blocking (a pipe in the file's place
// cannot hang the caller) and checks that what was opened is a regular file
// of at most `maximumBytes`. The descriptor, or -1 with the outcome.
int openChecked(const std::string& path, uint64_t maximumBytes, FinalLink link, FileRead& failure, struct stat& info)
{
    using Outcome = FileRead::Outcome;
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (link == FinalLink::refuse ? O_NOFOLLOW : 0);
    int descriptor = ::open(path.c_str(), flags);
    if (descriptor < 0) {
        int error = errno;
        failure = { error == ENOENT || error == ENOTDIR ? Outcome::missing : Outcome::unreadable, {}, error };
        return -1;
    }
    bool statted = ::fstat(descriptor, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode)) {
        int error = !statted ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(descriptor);
        failure = { Outcome::unreadable, {}, error };
        return -1;
    }
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maximumBytes) {
        ::close(descriptor);
        failure = { Outcome::tooLarge, {}, EFBIG };
        return -1;
    }
    return descriptor;
}

// One piece of the descriptor: its length, 0 at the end, -1 with errno.
ssize_t readPiece(int descriptor, char* buffer, size_t size)
{
    for (;;) {
        ssize_t count = ::read(descriptor, buffer, size);
        if (count >= 0 || errno != EINTR)
            return count;
    }
}

bool writeWhole(int descriptor, const char* bytes, size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}

FileRead readFileChecked(const std::string& path, uint64_t maximumBytes, FinalLink link)
{
    using Outcome = FileRead::Outcome;
    FileRead result;
    struct stat info {};
    int descriptor = openChecked(path, maximumBytes, link, result, info);
    if (descriptor < 0)
        return result;
    result.outcome = Outcome::read;
    result.contents.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t count = readPiece(descriptor, buffer, sizeof(buffer));
        if (count == 0)
            break;
        if (count < 0) {
            int error = errno;
            ::close(descriptor);
            return { Outcome::unreadable, {}, error };
        }
        // A file that grows while it is read is held to the bound too.
        if (result.contents.size() + static_cast<size_t>(count) > maximumBytes) {
            ::close(descriptor);
            return { Outcome::tooLarge, {}, EFBIG };
        }
        result.contents.append(buffer, static_cast<size_t>(count));
    }
    ::close(descriptor);
    return result;
}

std::optional<std::string> readStoreFile(const std::string& path, uint64_t maximumBytes, Date when, FinalLink link)
{
    auto read = readFileChecked(path, maximumBytes, link);
    switch (read.outcome) {
    case FileRead::Outcome::read:
        return std::move(read.contents);
    case FileRead::Outcome::missing:
        // The store's fallback, and its first save creates the file.
        return std::nullopt;
    case FileRead::Outcome::unreadable:
    case FileRead::Outcome::tooLarge:
        g_warning("Could not read %s (%s).", path.c_str(), g_strerror(read.error));
        setAsideDamagedFile(path, when);
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> readRegularFile(const std::string& path, uint64_t maximumBytes, FinalLink link)
{
    auto read = readFileChecked(path, maximumBytes, link);
    if (read.outcome != FileRead::Outcome::read)
        return std::nullopt;
    return std::move(read.contents);
}

std::optional<FileCopyFailure> copyRegularFile(const std::string& from, const std::string& to, uint64_t maximumBytes, FinalLink link, uint64_t* copied,
    const FileCopyProgress& progress)
{
    using Side = FileCopyFailure::Side;
    if (writesRefused())
        return FileCopyFailure { Side::writing, EROFS };
    FileRead refused;
    struct stat info {};
    int input = openChecked(from, maximumBytes, link, refused, info);
    if (input < 0)
        return FileCopyFailure { Side::reading, refused.error };
    // A new file only: never one already there, never through a link.
    int output = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (output < 0) {
        int error = errno;
        ::close(input);
        return FileCopyFailure { Side::writing, error };
    }
    std::optional<FileCopyFailure> failure;
    uint64_t total = 0;
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    while (!failure) {
        ssize_t count = readPiece(input, buffer.get(), 1 << 20);
        if (count == 0)
            break;
        if (count < 0) {
            failure = FileCopyFailure { Side::reading, errno };
            break;
        }
        // A source that grows while it is copied is held to the bound too.
        if (total + static_cast<uint64_t>(count) > maximumBytes) {
            failure = FileCopyFailure { Side::reading, EFBIG };
            break;
        }
        if (!writeWhole(output, buffer.get(), static_cast<size_t>(count))) {
            failure = FileCopyFailure { Side::writing, errno ? errno : EIO };
            break;
        }
        total += static_cast<uint64_t>(count);
        if (progress && !progress(total, static_cast<uint64_t>(info.st_size)))
            failure = FileCopyFailure { Side::writing, ECANCELED };
    }
    ::close(input);
    if (::close(output) != 0 && !failure)
        failure = FileCopyFailure { Side::writing, errno };
    if (failure) {
        ::unlink(to.c_str());
        return failure;
    }
    if (copied)
        *copied = total;
    return std::nullopt;
}

bool fileExists(const std::string& path)
{
    return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR);
}

bool directoryExists(const std::string& path)
{
    return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

std::optional<std::string> setAsideDamagedFile(const std::string& path, Date when)
{
    struct stat before;
    bool wasLink = ::lstat(path.c_str(), &before) == 0 && S_ISLNK(before.st_mode);
    DamagedFileReport report { path, std::nullopt, wasLink ? DamagedFileReport::Found::link : DamagedFileReport::Found::damaged,
        DamagedFileReports::fallbackFor(path) };
    if (auto aside = moveAside(path, when)) {
        g_warning("%s could not be used: it was moved to %s and the store starts without it.", path.c_str(), aside->c_str());
        report.aside = *aside;
        DamagedFileReports::add(std::move(report));
        return aside;
    }
    int moveError = errno;
    // Nothing there any more (another start moved it): nothing to keep.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT)
        return std::nullopt;
    protect(path);
    g_warning("%s could not be used nor moved aside (%s): it is kept as it is and changes to it are not saved in this run.",
        path.c_str(), g_strerror(moveError));
    DamagedFileReports::add(std::move(report));
    return std::nullopt;
}

namespace {

// Empties the folder opened as `folder` (the descriptor is taken) by names
// relative to it: each folder inside is entered only by a descriptor opened
// without following a link, so the removal never leaves it, even when a
// folder is swapped for a link meanwhile.
void emptyFolderAt(int folder)
{
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return;
    }
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(listing)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    int at = ::dirfd(listing);
    for (const auto& name : names) {
        struct stat info;
        if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(info.st_mode)) {
            ::unlinkat(at, name.c_str(), 0);
            continue;
        }
        int inner = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0)
            emptyFolderAt(inner);
        ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(listing);
}

}

void removeRecursively(const std::string& path)
{
    int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        // A file, or a link (to a folder or not): the name alone goes.
        if (errno == ENOTDIR || errno == ELOOP)
            ::unlink(path.c_str());
        return;
    }
    emptyFolderAt(folder);
    ::rmdir(path.c_str());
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
