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
        if (S_ISDIR(info.st_mode))
            walk(path, visit);
    }
    return true;
}

bool copyFile(const std::string& source, const std::string& target)
{
    int input = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (input < 0)
        return false;
    struct stat info;
    // Opened without following a link; still a plain file (not a FIFO that
    // appeared in the meantime).
    if (fstat(input, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(input);
        return false;
    }
    int output = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (output < 0) {
        ::close(input);
        return false;
    }
    bool ok = true;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t count = ::read(input, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        const char* cursor = buffer;
        while (count > 0) {
            ssize_t written = ::write(output, cursor, static_cast<size_t>(count));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                ok = false;
                break;
            }
            cursor += written;
            count -= written;
        }
        if (!ok)
            break;
    }
    ::close(input);
    if (::close(output) != 0)
        ok = false;
    return ok;
}

struct FileIdentity {
    dev_t device { 0 };
    ino_t inode { 0 };
    bool known { false };
};

bool copyTree(const std::string& source, const std::string& target, const FileIdentity& skipping)
{
    DIR* directory = opendir(source.c_str());
    if (!directory)
        return false;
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
            return false;
        if (S_ISDIR(info.st_mode)) {
            if (skipping.known && info.st_dev == skipping.device && info.st_ino == skipping.inode)
                continue;
            if (mkdir(to.c_str(), 0700) != 0 || !copyTree(from, to, skipping))
                return false;
        } else if (S_ISREG(info.st_mode)) {
            if (!copyFile(from, to))
                return false;
        }
        // Links, sockets, pipes and devices are left out.
    }
    return true;
}

}

std::optional<Error> sanitizeExtensionFolder(const std::string& folder)
{
    auto root = resolved(folder);
    if (!root)
        return std::nullopt;
    bool escaped = false;
    walk(*root, [&](const std::string& path, const struct stat& info) {
        if (escaped)
            return false;
        if (S_ISLNK(info.st_mode)) {
            ::unlink(path.c_str());
            return true;
        }
        auto real = resolved(path);
        if (!isStrictDescendant(*root, real ? *real : path)) {
            escaped = true;
            return false;
        }
        return true;
    });
    if (!escaped)
        return std::nullopt;
    removeRecursively(*root);
    return extensionError(ExtensionErrorCode::dangerousArchive);
}

std::optional<Error> copyExtensionFolder(const std::string& source, const std::string& target, const std::string& skipping)
{
    FileIdentity skipped;
    struct stat info;
    if (!skipping.empty() && stat(skipping.c_str(), &info) == 0)
        skipped = { info.st_dev, info.st_ino, true };
    if (mkdir(target.c_str(), 0700) != 0)
        return extensionError(ExtensionErrorCode::fileSystem);
    if (!copyTree(source, target, skipped))
        return Error::make(static_cast<int>(ExtensionErrorCode::fileSystem), unreadableFolderText());
    return std::nullopt;
}

bool holdsRegularFile(const std::string& folder, const std::string& name)
{
    struct stat info;
    return lstat(joinPath(folder, name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}
