/*
 * Turns the caller's limits and a fixed set of rules into one call of the extractor, then folds
 * its failures into three extension error codes; no value means success.
 */
#include "extensions/ExtensionArchive.h"

#include "extensions/ExtensionErrors.h"
#include "platform/ArchiveExtractor.h"

namespace vantrel {

std::optional<Error> unpackExtensionArchive(std::string_view zip, const std::string& folder, ExtensionArchiveLimits limits)
{
    ArchiveRules rules;
    // The package holds a zip archive: no other format is tried.
    rules.format = ArchiveRules::Format::zip;
    rules.maximumBytes = limits.maximumUnpackedBytes;
    rules.maximumEntries = limits.maximumEntries;
    // Links are never kept in an extension folder.
    rules.links = ArchiveRules::Links::inwardSkipped;
    rules.permissions = ArchiveRules::Permissions::ownerOnly;
    rules.repeatedNames = ArchiveRules::RepeatedNames::replaced;
    auto failure = extractArchiveBytes(zip, folder, rules);
    if (!failure)
        return std::nullopt;
    // The cases group failures by what the caller can report: damaged, refused, or not written. A
    // failure before the end may leave entries in the folder, since nothing is removed here.
    switch (*failure) {
    case ArchiveFailure::unreadable:
    case ArchiveFailure::conflictingNames:
    case ArchiveFailure::cancelled:
        return extensionError(ExtensionErrorCode::unreadableArchive);
    case ArchiveFailure::unsafeEntry:
    case ArchiveFailure::tooLarge:
        return extensionError(ExtensionErrorCode::dangerousArchive);
    case ArchiveFailure::writeFailed:
        return extensionError(ExtensionErrorCode::fileSystem);
    }
    // Reached only by a value none of the cases names, which then counts as unreadable and not as
    // success.
    return extensionError(ExtensionErrorCode::unreadableArchive);
}

}
