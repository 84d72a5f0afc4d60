#include "ai/OllamaArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <glib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vantrel::OllamaArchive {

namespace {

struct ReaderCloser {
    void operator()(archive* handle) const { archive_read_free(handle); }
};
struct WriterCloser {
    void operator()(archive* handle) const { archive_write_free(handle); }
};

// The name's components with "." and empty ones dropped and ".." applied;
// none when a ".." climbs above the start.
std::optional<std::vector<std::string>> normalised(std::string_view name, std::vector<std::string> start = {})
{
    std::vector<std::string> parts = std::move(start);
    size_t position = 0;
    while (position <= name.size()) {
        size_t slash = name.find('/', position);
        if (slash == std::string_view::npos)
            slash = name.size();
        std::string_view part = name.substr(position, slash - position);
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        position = slash + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty())
            text += '/';
        text += part;
    }
    return text;
}

bool isHex(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (char character : text) {
        if (!g_ascii_isxdigit(character))
            return false;
    }
    return true;
}

}

bool isContained(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return false;
    // Every ".." is refused, even one that would stay inside: release
    // archives never carry one.
    size_t position = 0;
    bool named = false;
    while (position <= name.size()) {
        size_t slash = name.find('/', position);
        if (slash == std::string_view::npos)
            slash = name.size();
        std::string_view part = name.substr(position, slash - position);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            named = true;
        position = slash + 1;
    }
    return named;
}

std::optional<std::string> digestFor(std::string_view list, std::string_view fileName)
{
    size_t position = 0;
    while (position < list.size()) {
        size_t end = list.find('\n', position);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view line = list.substr(position, end - position);
        position = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        size_t space = line.find_first_of(" \t");
        if (space == std::string_view::npos)
            continue;
        std::string_view digest = line.substr(0, space);
        std::string_view name = line.substr(space);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
            name.remove_prefix(1);
        if (name.starts_with("*"))
            name.remove_prefix(1);
        while (name.starts_with("./"))
            name.remove_prefix(2);
        if (name == fileName && isHex(digest)) {
            std::string lower(digest);
            for (char& character : lower)
                character = g_ascii_tolower(character);
            return lower;
        }
    }
    return std::nullopt;
}

std::optional<std::string> fileDigest(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return std::nullopt;
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    std::vector<unsigned char> buffer(1 << 16);
    bool failed = false;
    for (;;) {
        size_t read = std::fread(buffer.data(), 1, buffer.size(), file);
        if (read > 0)
            g_checksum_update(checksum, buffer.data(), static_cast<gssize>(read));
        if (read < buffer.size()) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    std::optional<std::string> digest;
    if (!failed)
        digest = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    return digest;
}

std::optional<Failure> unpack(const std::string& archivePath, const std::string& target, int64_t largestTotal)
{
    char buffer[PATH_MAX];
    if (!realpath(target.c_str(), buffer))
        return Failure::writeFailed;
    std::string folder = buffer;

    std::unique_ptr<archive, ReaderCloser> reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_zstd(reader.get());
    archive_read_support_filter_none(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
        return Failure::unreadable;

    std::unique_ptr<archive, WriterCloser> disk(archive_write_disk_new());
    archive_write_disk_set_options(disk.get(),
        ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);

    int64_t written = 0;
    bool sawProgram = false;
    for (;;) {
        archive_entry* entry = nullptr;
        int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return Failure::unreadable;
        const char* rawName = archive_entry_pathname(entry);
        // The folder itself ("./"), which archives made from inside it carry.
        if (rawName && archive_entry_filetype(entry) == AE_IFDIR && normalised(rawName) && normalised(rawName)->empty() && rawName[0] != '/')
            continue;
        if (!rawName || !isContained(rawName))
            return Failure::unsafeEntry;
        auto parts = normalised(rawName);
        std::string name = joined(*parts);
        mode_t type = archive_entry_filetype(entry);
        const char* hardlink = archive_entry_hardlink(entry);
        if (hardlink) {
            if (!isContained(hardlink))
                return Failure::unsafeEntry;
            archive_entry_set_hardlink(entry, (folder + "/" + joined(*normalised(hardlink))).c_str());
        } else if (type == AE_IFLNK) {
            // A link resolves from its own folder and must land inside.
            const char* linkTarget = archive_entry_symlink(entry);
            if (!linkTarget || linkTarget[0] == '/' || linkTarget[0] == '\0')
                return Failure::unsafeEntry;
            std::vector<std::string> from(parts->begin(), parts->end() - 1);
            if (!normalised(linkTarget, from))
                return Failure::unsafeEntry;
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return Failure::unsafeEntry;
        }
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > largestTotal - written)
            return Failure::tooLarge;
        if (name == "bin/ollama" && type == AE_IFREG && !hardlink)
            sawProgram = true;

        archive_entry_set_pathname(entry, (folder + "/" + name).c_str());
        mode_t permissions = archive_entry_perm(entry) & 0755;
        if (type == AE_IFDIR)
            permissions |= 0700;
        archive_entry_set_perm(entry, permissions);
        if (archive_write_header(disk.get(), entry) < ARCHIVE_WARN)
            return Failure::writeFailed;
        if (type == AE_IFREG && !hardlink) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read != ARCHIVE_OK)
                    return Failure::unreadable;
                written += static_cast<int64_t>(size);
                if (written > largestTotal)
                    return Failure::tooLarge;
                if (archive_write_data_block(disk.get(), block, size, offset) != ARCHIVE_OK)
                    return Failure::writeFailed;
            }
        }
        if (archive_write_finish_entry(disk.get()) < ARCHIVE_WARN)
            return Failure::writeFailed;
    }
    if (archive_write_close(disk.get()) < ARCHIVE_WARN)
        return Failure::writeFailed;
    if (!sawProgram)
        return Failure::unexpected;
    return std::nullopt;
}

}
