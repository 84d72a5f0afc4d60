// Unpacking of an update archive (a zip file) into a private folder, through
// the program's one extractor. Only plain files and folders with names that
// stay inside the folder are unpacked: absolute names, "..", links, devices
// and repeated names refuse the whole archive, and so does an archive that
// unpacks to more than the limits below. Runs on any thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

struct UnpackLimits {
    // A release unpacks to a few hundred megabytes; an archive that claims
    // more is refused before it fills the disk.
    int64_t totalBytes { 2'000'000'000 };
    int64_t entries { 100'000 };
};

// Why unpacking stopped; none when every entry is on disk.
enum class UnpackFailure { unreadable, unsafeEntry, tooLarge, writeFailed, cancelled };

// Unpacks `archivePath` into the existing folder `target`. `cancelled` is
// read between pieces and stops the work when it turns true.
std::optional<UnpackFailure> unpackArchive(const std::string& archivePath, const std::string& target, const std::atomic<bool>& cancelled, UnpackLimits limits = {});

}
