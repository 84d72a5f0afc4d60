// The one way the program unpacks an archive it did not make (an update, the
// Ollama release, an extension) into a folder of its own, with libarchive
// reading and this code writing. Every entry name must stay inside the
// folder (PathContainment); only plain files, folders and, where the rules
// allow, links that stay inside are written; folders on the way are real
// folders made here, never links; devices, pipes and other entries refuse
// the whole archive. The caller's rules set the format, the limits, the link
// and permission policy. The caller removes the folder on failure. Runs on
// any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct ArchiveRules {
    enum class Format {
        zip,
        // A tar archive, plain, gzip'd or zstd'd.
        tar,
    };
    enum class Links {
        // Any link refuses the archive.
        refused,
        // A link that stays inside is left out; one that leaves refuses it.
        inwardSkipped,
        // A link (symbolic or hard) that stays inside is made; one that
        // leaves refuses it. Once every entry is written, each symbolic
        // link is followed through the others made, as the system follows
        // it: one that leads out that way refuses the archive too.
        inwardKept,
    };
    enum class Permissions {
        // The archive's bits under `permissionMask`; folders stay usable by
        // their owner.
        fromArchive,
        // Files 0600 and folders 0700 whatever the archive says.
        ownerOnly,
    };
    enum class RepeatedNames { replaced, refused };

    Format format { Format::zip };
    // More unpacked bytes or more entries than these refuse the archive
    // (`tooLarge`) before they fill the disk.
    uint64_t maximumBytes { 0 };
    uint64_t maximumEntries { 0 };
    Links links { Links::refused };
    Permissions permissions { Permissions::ownerOnly };
    unsigned permissionMask { 0755 };
    RepeatedNames repeatedNames { RepeatedNames::refused };
    // Read between pieces: turning true stops the work (`cancelled`).
    const std::atomic<bool>* cancelled { nullptr };
};

enum class ArchiveFailure {
    // Not an archive of the format, or damaged.
    unreadable,
    // A name or link that leaves the folder, or an entry of another kind.
    unsafeEntry,
    // Past the bytes or the entries of the rules.
    tooLarge,
    // A name already taken by something else (a file where a folder is
    // needed, or a repeated name the rules refuse).
    conflictingNames,
    writeFailed,
    cancelled,
};

// Unpacks the archive file, or the archive in memory, into the existing
// folder `target`; none when every entry is on disk.
std::optional<ArchiveFailure> extractArchiveFile(const std::string& archivePath, const std::string& target, const ArchiveRules& rules);
std::optional<ArchiveFailure> extractArchiveBytes(std::string_view archive, const std::string& target, const ArchiveRules& rules);

}
