// Unpacking an extension's zip archive from memory into a new folder, through
// the program's one extractor. Only plain files and folders are written
// (files 0600, folders 0700), each strictly inside the folder;
// links are never made (an inward one is left out, an outward one refuses
// the archive), and absolute names, ".." components, devices and other
// special entries refuse it. The caller deletes the folder on failure.
#pragma once

#include "platform/Error.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct ExtensionArchiveLimits {
    // More unpacked bytes, or more entries, than any extension holds:
    // refused (code 6) before they fill the disk.
    uint64_t maximumUnpackedBytes { 512ull << 20 };
    uint64_t maximumEntries { 50'000 };
};

// Writes the entries of `zip` into `folder` (which must exist and be
// empty). Code 2 for an archive that cannot be read, 6 for one that is
// refused, 7 for a write that fails.
std::optional<Error> unpackExtensionArchive(std::string_view zip, const std::string& folder, ExtensionArchiveLimits limits = {});

}
