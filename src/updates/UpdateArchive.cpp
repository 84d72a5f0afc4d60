#include "updates/UpdateArchive.h"

#include "updates/BundleSeal.h"

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace vantrel {

namespace {

struct ArchiveCloser {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
struct DiskCloser {
    void operator()(archive* handle) const { archive_write_free(handle); }
};

// The entry's name as a path inside the folder: "./" prefixes are dropped
// and a trailing "/" of a folder entry too; none when it could leave.
std::optional<std::string> containedName(const char* raw)
{
    if (!raw)
        return std::nullopt;
    std::string name = raw;
    while (name.starts_with("./"))
        name.erase(0, 2);
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    if (!isContainedRelativePath(name))
        return std::nullopt;
    return name;
}

}

std::optional<UnpackFailure> unpackArchive(const std::string& archivePath, const std::string& target, const std::atomic<bool>& cancelled, UnpackLimits limits)
{
    // Names are joined to the folder's real path, so no link on the way to
    // the folder trips libarchive's link check.
    char buffer[PATH_MAX];
    if (!realpath(target.c_str(), buffer))
        return UnpackFailure::writeFailed;
    std::string folder = buffer;

    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    archive_read_support_filter_none(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
        return UnpackFailure::unreadable;

    std::unique_ptr<archive, DiskCloser> disk(archive_write_disk_new());
    // Absolute names and ".." are refused above, before a name is joined to
    // the folder; libarchive checks the joined path again for ".." and for
    // links on the way.
    archive_write_disk_set_options(disk.get(),
        ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_NO_OVERWRITE);

    int64_t written = 0;
    int64_t count = 0;
    for (;;) {
        if (cancelled.load())
            return UnpackFailure::cancelled;
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning (a name in an odd character set) is not fatal: the name
        // is checked below like any other.
        if (status < ARCHIVE_WARN)
            return UnpackFailure::unreadable;
        if (++count > limits.entries)
            return UnpackFailure::tooLarge;

        auto name = containedName(archive_entry_pathname(entry));
        if (!name)
            return UnpackFailure::unsafeEntry;
        mode_t type = archive_entry_filetype(entry);
        if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            return UnpackFailure::unsafeEntry;
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.totalBytes - written)
            return UnpackFailure::tooLarge;

        archive_entry_set_pathname(entry, (folder + "/" + *name).c_str());
        // Plain permission bits only; folders stay usable by their owner.
        mode_t permissions = archive_entry_perm(entry) & 0777;
        if (type == AE_IFDIR)
            permissions |= 0700;
        archive_entry_set_perm(entry, permissions);

        if (archive_write_header(disk.get(), entry) < ARCHIVE_WARN)
            return UnpackFailure::writeFailed;
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                if (cancelled.load())
                    return UnpackFailure::cancelled;
                int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK)
                    return UnpackFailure::unreadable;
                written += static_cast<int64_t>(size);
                if (written > limits.totalBytes)
                    return UnpackFailure::tooLarge;
                if (archive_write_data_block(disk.get(), block, size, offset) != ARCHIVE_OK)
                    return UnpackFailure::writeFailed;
            }
        }
        if (archive_write_finish_entry(disk.get()) < ARCHIVE_WARN)
            return UnpackFailure::writeFailed;
    }
    if (archive_write_close(disk.get()) < ARCHIVE_WARN)
        return UnpackFailure::writeFailed;
    return std::nullopt;
}

}
