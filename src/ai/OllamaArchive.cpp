/*
 * Checks and unpacks a downloaded release. digestFor() finds the expected digest in the published
 * list and fileDigest() computes the real one in the same lower-case form, so a caller can compare
 * the two with ==. unpack() does not compare them itself: the caller must do so first.
 */
#include "ai/OllamaArchive.h"

#include "platform/ArchiveExtractor.h"
#include "platform/FileSystem.h"

#include <glib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vantrel::OllamaArchive {

namespace {

// A SHA-256 is 32 bytes, so 64 digits. Both letter cases pass, since digestFor() lower-cases its
// result.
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

std::optional<std::string> digestFor(std::string_view list, std::string_view fileName)
{
    size_t position = 0;
    while (position < list.size()) {
        size_t end = list.find('\n', position);
        // A last line without a newline ends at the end of the list; position then becomes size +
        // 1 and the loop stops.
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
        // sha256sum puts "*" before the name of a file read in binary mode.
        if (name.starts_with("*"))
            name.remove_prefix(1);
        while (name.starts_with("./"))
            name.remove_prefix(2);
        // A line with the right name but a malformed digest is passed over, and a later line may
        // still match.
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
        // A short read means the end or an error, and ferror() tells which. A file of exactly
        // 65536 bytes takes a second read, which returns 0.
        if (read < buffer.size()) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    std::fclose(file);
    std::optional<std::string> digest;
    // The string belongs to the checksum, so it is copied before g_checksum_free().
    if (!failed)
        digest = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    return digest;
}

std::optional<Failure> unpack(const std::string& archivePath, const std::string& target, int64_t largestTotal)
{
    ArchiveRules rules;
    rules.format = ArchiveRules::Format::tar;
    // Clamped before the cast: -1 would otherwise become the largest unsigned value and lift the
    // limit.
    rules.maximumBytes = static_cast<uint64_t>(std::max<int64_t>(largestTotal, 0));
    rules.maximumEntries = largestEntryCount;
    // The release links its libraries to their versioned names.
    rules.links = ArchiveRules::Links::inwardKept;
    rules.permissions = ArchiveRules::Permissions::fromArchive;
    // The mask has no write bit for group or others and no set-user-ID bit: 04777 & 0755 is 0755.
    rules.permissionMask = 0755;
    rules.repeatedNames = ArchiveRules::RepeatedNames::replaced;
    if (auto failure = extractArchiveFile(archivePath, target, rules)) {
        switch (*failure) {
        case ArchiveFailure::unreadable:
            return Failure::unreadable;
        case ArchiveFailure::unsafeEntry:
        case ArchiveFailure::conflictingNames:
            return Failure::unsafeEntry;
        case ArchiveFailure::tooLarge:
            return Failure::tooLarge;
        case ArchiveFailure::writeFailed:
        case ArchiveFailure::cancelled:
            return Failure::writeFailed;
        }
    }
    // lstat() does not follow a link in the last place, so a "bin/ollama" that is itself a link
    // counts as unexpected.
    struct stat program {};
    if (::lstat(joinPath(joinPath(target, "bin"), "ollama").c_str(), &program) != 0 || !S_ISREG(program.st_mode))
        return Failure::unexpected;
    return std::nullopt;
}

}
