#include "platform/ArchiveExtractor.h"

#include "platform/PathContainment.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace vantrel {

namespace {

struct ReaderRelease {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
using Reader = std::unique_ptr<archive, ReaderRelease>;

class Descriptor {
public:
    explicit Descriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_descriptor; }
    bool close()
    {
        int descriptor = m_descriptor;
        m_descriptor = -1;
        return descriptor < 0 || ::close(descriptor) == 0;
    }

private:
    int m_descriptor;
};

Reader openReader(const ArchiveRules& rules)
{
    Reader reader(archive_read_new());
    if (!reader)
        return reader;
    if (rules.format == ArchiveRules::Format::zip) {
        archive_read_support_format_zip(reader.get());
        archive_read_support_filter_none(reader.get());
    } else {
        archive_read_support_format_tar(reader.get());
        archive_read_support_format_gnutar(reader.get());
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_filter_zstd(reader.get());
        archive_read_support_filter_none(reader.get());
    }
    return reader;
}

class Extraction {
public:
    Extraction(archive* reader, std::string folder, const ArchiveRules& rules)
        : m_reader(reader)
        , m_folder(std::move(folder))
        , m_rules(rules)
    {
    }

    std::optional<ArchiveFailure> run()
    {
        for (;;) {
            if (cancelled())
                return ArchiveFailure::cancelled;
            archive_entry* entry = nullptr;
            int status = archive_read_next_header(m_reader, &entry);
            if (status == ARCHIVE_EOF)
                return checkLinks();
            // A warning (a name in an odd character set) is not fatal: the
            // name is checked below like any other.
            if (status < ARCHIVE_WARN)
                return ArchiveFailure::unreadable;
            if (++m_entries > m_rules.maximumEntries)
                return ArchiveFailure::tooLarge;
            if (auto failure = extract(entry))
                return failure;
        }
    }

private:
    bool cancelled() const { return m_rules.cancelled && m_rules.cancelled->load(); }

    std::string pathOf(const std::vector<std::string>& parts, size_t count) const
    {
        std::string path = m_folder;
        for (size_t index = 0; index < count; ++index)
            path += "/" + parts[index];
        return path;
    }

    unsigned folderMode(archive_entry* entry) const
    {
        if (m_rules.permissions == ArchiveRules::Permissions::ownerOnly)
            return 0700;
        return (archive_entry_perm(entry) & m_rules.permissionMask) | 0700;
    }

    unsigned fileMode(archive_entry* entry) const
    {
        if (m_rules.permissions == ArchiveRules::Permissions::ownerOnly)
            return 0600;
        return archive_entry_perm(entry) & m_rules.permissionMask;
    }

    // Makes the folders of the first `count` components (0700 while the
    // archive is written). Each must be a real folder: a link or a file in
    // a folder's place stops the archive, so no step leads outside.
    std::optional<ArchiveFailure> makeFolders(const std::vector<std::string>& parts, size_t count) const
    {
        for (size_t index = 1; index <= count; ++index) {
            std::string path = pathOf(parts, index);
            if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
                return ArchiveFailure::writeFailed;
            struct stat status {};
            if (::lstat(path.c_str(), &status) != 0)
                return ArchiveFailure::writeFailed;
            if (!S_ISDIR(status.st_mode))
                return ArchiveFailure::conflictingNames;
        }
        return std::nullopt;
    }

    // Clears the place of a new file, link or folder entry: free, or taken
    // by an earlier entry that the rules let this one replace.
    std::optional<ArchiveFailure> clearPlace(const std::vector<std::string>& parts, bool folder)
    {
        std::string path = pathOf(parts, parts.size());
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0)
            return std::nullopt;
        if (folder && S_ISDIR(status.st_mode))
            return std::nullopt;
        if (m_rules.repeatedNames == ArchiveRules::RepeatedNames::refused || S_ISDIR(status.st_mode))
            return ArchiveFailure::conflictingNames;
        if (::unlink(path.c_str()) != 0)
            return ArchiveFailure::writeFailed;
        m_links.erase(joinedComponents(parts));
        return std::nullopt;
    }

    // Where a link made here leads, followed as the system follows it
    // through every link made here (its target's folders, and the target
    // itself when it is a link); false when that leaves the folder, or
    // goes round more links than the system would follow. The text check of
    // each link alone is not enough: with "d" → "." made, "e" → "d/.." reads
    // as the folder itself but leads to its parent, whichever of the two
    // came first. Whatever is not a link made here is a real folder or
    // file, since the entries are written through real folders only.
    bool leadsInside(const std::string& link) const
    {
        constexpr int maximumLinksFollowed = 40;
        std::vector<std::string> at = *containedComponents(link);
        std::vector<std::string> pending;
        auto take = [&](const std::string& target) {
            // The target's components, first to come last in `pending`.
            auto parts = pathParts(target);
            pending.insert(pending.end(), parts.rbegin(), parts.rend());
        };
        int followed = 0;
        at.pop_back();
        take(m_links.at(link));
        while (!pending.empty()) {
            std::string part = std::move(pending.back());
            pending.pop_back();
            if (part == "..") {
                if (at.empty())
                    return false;
                at.pop_back();
                continue;
            }
            at.push_back(std::move(part));
            auto found = m_links.find(joinedComponents(at));
            if (found == m_links.end())
                continue;
            if (++followed > maximumLinksFollowed || found->second.empty() || found->second.front() == '/')
                return false;
            at.pop_back();
            take(found->second);
        }
        return true;
    }

    // Once every entry is written, each link kept must lead inside through
    // all the others.
    std::optional<ArchiveFailure> checkLinks() const
    {
        for (const auto& [link, target] : m_links) {
            if (!leadsInside(link))
                return ArchiveFailure::unsafeEntry;
        }
        return std::nullopt;
    }

    std::optional<ArchiveFailure> extract(archive_entry* entry)
    {
        const char* name = archive_entry_pathname_utf8(entry);
        if (!name)
            name = archive_entry_pathname(entry);
        auto parts = name ? containedComponents(name) : std::nullopt;
        if (!parts)
            return ArchiveFailure::unsafeEntry;
        mode_t type = archive_entry_filetype(entry);
        const char* hardlink = archive_entry_hardlink(entry);
        if (parts->empty()) {
            // The folder itself ("./"), which archives made from inside it
            // carry.
            if (type == AE_IFDIR && !hardlink)
                return std::nullopt;
            return ArchiveFailure::unsafeEntry;
        }
        if (hardlink)
            return extractHardLink(*parts, hardlink);
        switch (type) {
        case AE_IFDIR: {
            if (auto failure = makeFolders(*parts, parts->size() - 1))
                return failure;
            std::string path = pathOf(*parts, parts->size());
            if (auto failure = clearPlace(*parts, true))
                return failure;
            if (auto failure = makeFolders(*parts, parts->size()))
                return failure;
            if (::chmod(path.c_str(), folderMode(entry)) != 0)
                return ArchiveFailure::writeFailed;
            return std::nullopt;
        }
        case AE_IFLNK:
            return extractSymbolicLink(*parts, entry);
        case AE_IFREG:
            return extractFile(*parts, entry);
        default:
            return ArchiveFailure::unsafeEntry;
        }
    }

    std::optional<ArchiveFailure> extractSymbolicLink(const std::vector<std::string>& parts, archive_entry* entry)
    {
        if (m_rules.links == ArchiveRules::Links::refused)
            return ArchiveFailure::unsafeEntry;
        const char* target = archive_entry_symlink_utf8(entry);
        if (!target)
            target = archive_entry_symlink(entry);
        // A link resolves from its own folder and must land inside.
        PathContainment fromItsFolder { PathContainment::Spelling::loose, PathContainment::ParentSteps::followed,
            std::vector<std::string>(parts.begin(), parts.end() - 1) };
        if (!target || !containedComponents(target, fromItsFolder))
            return ArchiveFailure::unsafeEntry;
        if (m_rules.links == ArchiveRules::Links::inwardSkipped)
            return std::nullopt;
        if (auto failure = makeFolders(parts, parts.size() - 1))
            return failure;
        std::string path = pathOf(parts, parts.size());
        if (auto failure = clearPlace(parts, false))
            return failure;
        if (::symlink(target, path.c_str()) != 0)
            return ArchiveFailure::writeFailed;
        m_links[joinedComponents(parts)] = target;
        return std::nullopt;
    }

    std::optional<ArchiveFailure> extractHardLink(const std::vector<std::string>& parts, const char* target)
    {
        if (m_rules.links != ArchiveRules::Links::inwardKept)
            return ArchiveFailure::unsafeEntry;
        auto targetParts = containedComponents(target);
        if (!targetParts || targetParts->empty())
            return ArchiveFailure::unsafeEntry;
        // Only a plain file written before, reached through real folders.
        std::string existing = pathOf(*targetParts, targetParts->size());
        if (auto failure = makeFolders(*targetParts, targetParts->size() - 1))
            return failure;
        struct stat status {};
        if (::lstat(existing.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return ArchiveFailure::unsafeEntry;
        if (auto failure = makeFolders(parts, parts.size() - 1))
            return failure;
        std::string path = pathOf(parts, parts.size());
        if (auto failure = clearPlace(parts, false))
            return failure;
        if (::link(existing.c_str(), path.c_str()) != 0)
            return ArchiveFailure::writeFailed;
        return std::nullopt;
    }

    std::optional<ArchiveFailure> extractFile(const std::vector<std::string>& parts, archive_entry* entry)
    {
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 && static_cast<uint64_t>(archive_entry_size(entry)) > m_rules.maximumBytes - m_written)
            return ArchiveFailure::tooLarge;
        if (auto failure = makeFolders(parts, parts.size() - 1))
            return failure;
        std::string path = pathOf(parts, parts.size());
        if (auto failure = clearPlace(parts, false))
            return failure;
        Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.get() < 0)
            return ArchiveFailure::writeFailed;
        for (;;) {
            if (cancelled())
                return ArchiveFailure::cancelled;
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            int read = archive_read_data_block(m_reader, &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            // A warning here is a damaged entry (its checksum fails).
            if (read != ARCHIVE_OK)
                return ArchiveFailure::unreadable;
            m_written += size;
            if (m_written > m_rules.maximumBytes)
                return ArchiveFailure::tooLarge;
            // A sparse entry comes in pieces at their offsets.
            const char* data = static_cast<const char*>(block);
            while (size > 0) {
                ssize_t count = ::pwrite(file.get(), data, size, offset);
                if (count < 0) {
                    if (errno == EINTR)
                        continue;
                    return ArchiveFailure::writeFailed;
                }
                data += count;
                size -= static_cast<size_t>(count);
                offset += count;
            }
        }
        // A sparse entry may end in a hole.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0 && ::ftruncate(file.get(), archive_entry_size(entry)) != 0)
            return ArchiveFailure::writeFailed;
        // The exact bits, whatever the process's umask.
        if (::fchmod(file.get(), fileMode(entry)) != 0 || !file.close())
            return ArchiveFailure::writeFailed;
        return std::nullopt;
    }

    archive* m_reader;
    std::string m_folder;
    const ArchiveRules& m_rules;
    uint64_t m_entries { 0 };
    uint64_t m_written { 0 };
    // The links made, by their components joined with "/", with their
    // targets.
    std::map<std::string, std::string> m_links;
};

std::optional<ArchiveFailure> extract(archive* reader, const std::string& target, const ArchiveRules& rules)
{
    // Names are joined to the folder's real path, so a link on the way to
    // the folder itself changes nothing.
    char buffer[PATH_MAX];
    if (!::realpath(target.c_str(), buffer))
        return ArchiveFailure::writeFailed;
    return Extraction(reader, buffer, rules).run();
}

}

std::optional<ArchiveFailure> extractArchiveFile(const std::string& archivePath, const std::string& target, const ArchiveRules& rules)
{
    Reader reader = openReader(rules);
    if (!reader || archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
        return ArchiveFailure::unreadable;
    return extract(reader.get(), target, rules);
}

std::optional<ArchiveFailure> extractArchiveBytes(std::string_view bytes, const std::string& target, const ArchiveRules& rules)
{
    Reader reader = openReader(rules);
    if (!reader || archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK)
        return ArchiveFailure::unreadable;
    return extract(reader.get(), target, rules);
}

}
