#include "extensions/ExtensionArchive.h"

#include "extensions/ExtensionErrors.h"
#include "platform/FileSystem.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace vantrel {

namespace {

struct ArchiveFree {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// The components of an entry name, "." and empty ones dropped; none when the
// name is absolute or climbs with "..".
std::optional<std::vector<std::string>> safeComponents(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return std::nullopt;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string_view::npos)
            slash = name.size();
        std::string_view part = name.substr(start, slash - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = slash + 1;
    }
    return parts;
}

// Whether a link stored at `entry` (its components) pointing at `target`
// stays inside the folder, read lexically from the link's own folder.
bool linkStaysInside(const std::vector<std::string>& entry, std::string_view target)
{
    if (target.empty() || target.front() == '/')
        return false;
    // The link's folder: the entry's components without its own name.
    size_t depth = entry.empty() ? 0 : entry.size() - 1;
    size_t start = 0;
    while (start <= target.size()) {
        size_t slash = target.find('/', start);
        if (slash == std::string_view::npos)
            slash = target.size();
        std::string_view part = target.substr(start, slash - start);
        if (part == "..") {
            if (depth == 0)
                return false;
            --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = slash + 1;
    }
    return true;
}

std::string pathOf(const std::string& folder, const std::vector<std::string>& parts, size_t count)
{
    std::string path = folder;
    for (size_t index = 0; index < count; ++index)
        path = joinPath(path, parts[index]);
    return path;
}

// Creates the folders of the first `count` components. Nothing in the new
// folder is a link, so no step can lead outside it.
bool makeFolders(const std::string& folder, const std::vector<std::string>& parts, size_t count)
{
    for (size_t index = 1; index <= count; ++index) {
        std::string path = pathOf(folder, parts, index);
        if (g_mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

bool writeAll(int descriptor, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}

std::optional<Error> unpackExtensionArchive(std::string_view zip, const std::string& folder, ArchiveLimits limits)
{
    std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    if (!reader)
        return extensionError(ExtensionErrorCode::unreadableArchive);
    // The package holds a zip archive: no other format is tried.
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_memory(reader.get(), zip.data(), zip.size()) != ARCHIVE_OK)
        return extensionError(ExtensionErrorCode::unreadableArchive);

    uint64_t unpacked = 0;
    for (;;) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            return extensionError(ExtensionErrorCode::unreadableArchive);

        const char* name = archive_entry_pathname_utf8(entry);
        if (!name)
            name = archive_entry_pathname(entry);
        if (!name)
            return extensionError(ExtensionErrorCode::unreadableArchive);
        auto parts = safeComponents(name);
        if (!parts || archive_entry_hardlink(entry))
            return extensionError(ExtensionErrorCode::dangerousArchive);

        switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            if (!makeFolders(folder, *parts, parts->size()))
                return extensionError(ExtensionErrorCode::unreadableArchive);
            continue;
        case AE_IFLNK: {
            const char* target = archive_entry_symlink_utf8(entry);
            if (!target)
                target = archive_entry_symlink(entry);
            if (!target || !linkStaysInside(*parts, target))
                return extensionError(ExtensionErrorCode::dangerousArchive);
            // Links are never kept in an extension folder.
            continue;
        }
        case AE_IFREG:
            break;
        default:
            return extensionError(ExtensionErrorCode::dangerousArchive);
        }
        if (parts->empty())
            return extensionError(ExtensionErrorCode::unreadableArchive);
        if (!makeFolders(folder, *parts, parts->size() - 1))
            return extensionError(ExtensionErrorCode::unreadableArchive);

        std::string path = pathOf(folder, *parts, parts->size());
        int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return extensionError(errno == ENOSPC || errno == EDQUOT || errno == EACCES ? ExtensionErrorCode::fileSystem : ExtensionErrorCode::unreadableArchive);
        std::optional<Error> failure;
        for (;;) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            // A warning here is a damaged entry (its checksum fails).
            if (read != ARCHIVE_OK) {
                failure = extensionError(ExtensionErrorCode::unreadableArchive);
                break;
            }
            unpacked += size;
            if (unpacked > limits.maximumUnpackedBytes) {
                failure = extensionError(ExtensionErrorCode::dangerousArchive);
                break;
            }
            // A zip entry's data comes in order, block after block.
            if (!writeAll(descriptor, static_cast<const char*>(block), size)) {
                failure = extensionError(ExtensionErrorCode::fileSystem);
                break;
            }
        }
        if (::close(descriptor) != 0 && !failure)
            failure = extensionError(ExtensionErrorCode::fileSystem);
        if (failure)
            return failure;
    }
    return std::nullopt;
}

}
