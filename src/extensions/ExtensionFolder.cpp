/*
 * Cleans an unpacked extension folder in place and copies a developer's folder under limits. Both
 * start from the folder's real path, since containment is judged by comparing resolved paths, and
 * both examine entries with lstat so that a link is seen as a link. The copy threads one
 * FolderCopy through its recursion, so the limits apply to the whole tree and not to each
 * subfolder.
 */
#include "extensions/ExtensionFolder.h"

#include "extensions/ExtensionErrors.h"
#include "platform/FileSystem.h"
#include "platform/PathContainment.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace vantrel {

namespace {

// realpath() allocates the result, which is freed here. None means the path does not resolve, for
// example a dangling link or a missing file.
std::optional<std::string> resolved(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    std::string result(real);
    free(real);
    return result;
}

// Every entry below `folder`, depth first, links not followed.
template<typename Visit>
bool walk(const std::string& folder, Visit&& visit)
{
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return false;
    // All names are read and the directory closed before any entry is handled, so the visitor can
    // delete entries without disturbing readdir(), and deep trees do not hold one descriptor per
    // level.
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(directory);
    for (const auto& name : names) {
        std::string path = joinPath(folder, name);
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (!visit(path, info))
            return false;
        // The result of the inner walk is not passed up, so an unreadable subfolder does not end
        // the walk. A visitor that wants to stop everything has to keep refusing, as the one in
        // sanitizeExtensionFolder does through its flag.
        if (S_ISDIR(info.st_mode))
            walk(path, visit);
    }
    return true;
}

// Device and inode together identify a folder however its path is spelled; `known` stays false
// when there is nothing to skip.
struct FileIdentity {
    dev_t device { 0 };
    ino_t inode { 0 };
    bool known { false };
};

// One copy of a developer's folder: what it may take and what it took.
struct FolderCopy {
    // The resolved source folder, against which the targets of links are judged at every depth.
    std::string root;
    FileIdentity skipping;
    ExtensionArchiveLimits limits;
    // Running totals for the whole copy, shared by all levels of the recursion.
    uint64_t bytes { 0 };
    uint64_t entries { 0 };
};

// Why a copy stopped; none when it went through.
std::optional<Error> copyTree(const std::string& source, const std::string& target, FolderCopy& copy)
{
    DIR* directory = opendir(source.c_str());
    if (!directory)
        return Error::make(static_cast<int>(ExtensionErrorCode::fileSystem), unreadableFolderText());
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    closedir(directory);
    for (const auto& name : names) {
        std::string from = joinPath(source, name);
        std::string to = joinPath(target, name);
        struct stat info;
        if (lstat(from.c_str(), &info) != 0)
            return Error::make(static_cast<int>(ExtensionErrorCode::fileSystem), unreadableFolderText());
        // Tested before the entry is counted, so the skipped folder uses up none of the allowance.
        if (S_ISDIR(info.st_mode) && copy.skipping.known && info.st_dev == copy.skipping.device && info.st_ino == copy.skipping.inode)
            continue;
        // Folders, files and links all count. With a maximum of 3, the fourth entry is refused
        // before it is copied.
        if (++copy.entries > copy.limits.maximumEntries)
            return oversizedFolderError();
        if (S_ISDIR(info.st_mode)) {
            if (mkdir(to.c_str(), 0700) != 0)
                return extensionError(ExtensionErrorCode::fileSystem);
            if (auto failure = copyTree(from, to, copy))
                return failure;
        } else if (S_ISREG(info.st_mode)) {
            // What remains for this file: with 100 bytes allowed and 70 already copied, it may
            // take 30. Passing this to the copier bounds the bytes actually read, not the size
            // lstat reported.
            uint64_t left = copy.limits.maximumUnpackedBytes - copy.bytes;
            uint64_t copied = 0;
            if (auto failure = copyRegularFile(from, to, left, FinalLink::refuse, &copied)) {
                // EFBIG from the reading side means the file went past the bytes left, so the
                // folder as a whole is too large.
                if (failure->side == FileCopyFailure::Side::reading && failure->error == EFBIG)
                    return oversizedFolderError();
                if (failure->side == FileCopyFailure::Side::reading && failure->error == EINVAL)
                    return unsafeFolderError();
                return failure->side == FileCopyFailure::Side::reading
                    ? Error::make(static_cast<int>(ExtensionErrorCode::fileSystem), unreadableFolderText())
                    : extensionError(ExtensionErrorCode::fileSystem);
            }
            copy.bytes += copied;
        } else if (S_ISLNK(info.st_mode)) {
            // A link that stays inside the folder is left out (the file it
            // names is copied in its own place); one that leads out of it
            // would bring outside files into the extension.
            auto real = resolved(from);
            // A link that does not resolve is refused too, because nothing shows that it stays
            // inside.
            if (!real || !isStrictDescendant(copy.root, *real))
                return unsafeFolderError();
        } else {
            // Pipes, sockets and devices are no part of an extension, and
            // reading one could block or never end.
            return unsafeFolderError();
        }
    }
    return std::nullopt;
}

}

std::optional<Error> sanitizeExtensionFolder(const std::string& folder)
{
    auto root = resolved(folder);
    if (!root)
        return std::nullopt;
    bool escaped = false;
    walk(*root, [&](const std::string& path, const struct stat& info) {
        // Once an entry has escaped, this ends the loops of the outer levels as well, since walk()
        // ignores what its inner calls return.
        if (escaped)
            return false;
        if (S_ISLNK(info.st_mode)) {
            ::unlink(path.c_str());
            return true;
        }
        auto real = resolved(path);
        // When the path does not resolve, the unresolved path is judged instead; it was built by
        // joining names below the root.
        if (!isStrictDescendant(*root, real ? *real : path)) {
            escaped = true;
            return false;
        }
        return true;
    });
    if (!escaped)
        return std::nullopt;
    // Deletion waits until the walk is over, so the tree is not removed while it is being read.
    removeRecursively(*root);
    return extensionError(ExtensionErrorCode::dangerousArchive);
}

std::optional<Error> copyExtensionFolder(const std::string& source, const std::string& target, const std::string& skipping, ExtensionArchiveLimits limits)
{
    FolderCopy copy;
    copy.limits = limits;
    auto root = resolved(source);
    if (!root)
        return Error::make(static_cast<int>(ExtensionErrorCode::fileSystem), unreadableFolderText());
    copy.root = *root;
    struct stat info;
    // stat() follows links here, so a profile folder reached through a link is still recognised by
    // its real identity.
    if (!skipping.empty() && stat(skipping.c_str(), &info) == 0)
        copy.skipping = { info.st_dev, info.st_ino, true };
    // This also fails when the target already exists, so a copy is not merged into an older
    // folder.
    if (mkdir(target.c_str(), 0700) != 0)
        return extensionError(ExtensionErrorCode::fileSystem);
    return copyTree(copy.root, target, copy);
}

bool holdsRegularFile(const std::string& folder, const std::string& name)
{
    struct stat info;
    return lstat(joinPath(folder, name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}
