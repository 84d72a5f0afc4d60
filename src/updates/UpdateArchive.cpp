/*
 * Translates the update's limits and rules into ArchiveRules, runs the shared extractor and maps
 * its failure to the smaller UnpackFailure set. Success is an empty optional.
 */
#include "updates/UpdateArchive.h"

#include "platform/ArchiveExtractor.h"

namespace vantrel {

std::optional<UnpackFailure> unpackArchive(const std::string& archivePath, const std::string& target, const std::atomic<bool>& cancelled, UnpackLimits limits)
{
    ArchiveRules rules;
    rules.format = ArchiveRules::Format::zip;
    // Negative limits become 0 before the cast; otherwise -1 would turn into 18446744073709551615
    // and lift the limit.
    rules.maximumBytes = static_cast<uint64_t>(std::max<int64_t>(limits.totalBytes, 0));
    rules.maximumEntries = static_cast<uint64_t>(std::max<int64_t>(limits.entries, 0));
    rules.links = ArchiveRules::Links::refused;
    // The seal checks every file's bits: they are kept as the release made
    // them.
    rules.permissions = ArchiveRules::Permissions::fromArchive;
    // The nine read, write and execute bits, without setuid, setgid and sticky: 04755 & 0777 is
    // 0755.
    rules.permissionMask = 0777;
    rules.repeatedNames = ArchiveRules::RepeatedNames::refused;
    rules.cancelled = &cancelled;
    auto failure = extractArchiveFile(archivePath, target, rules);
    if (!failure)
        return std::nullopt;
    switch (*failure) {
    case ArchiveFailure::unreadable:
        return UnpackFailure::unreadable;
    case ArchiveFailure::unsafeEntry:
    case ArchiveFailure::conflictingNames:
        return UnpackFailure::unsafeEntry;
    case ArchiveFailure::tooLarge:
        return UnpackFailure::tooLarge;
    case ArchiveFailure::writeFailed:
        return UnpackFailure::writeFailed;
    case ArchiveFailure::cancelled:
        return UnpackFailure::cancelled;
    }
    // Reached only for a failure value that the switch does not name.
    return UnpackFailure::unreadable;
}

}
