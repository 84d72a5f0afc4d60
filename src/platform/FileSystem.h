// Small file helpers shared by the storage layer: folders, atomic writes,
// whole-file reads and setting aside a damaged file.
#pragma once

#include "platform/Date.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// Creates the folder and any missing parents; failures (including "exists")
// are ignored. Returns the same path.
std::string ensureDirectory(const std::string& path);

// Writes the bytes to a temporary file beside `path` that then replaces it in
// one step: a reader sees the old file or the new one, never a part. Returns
// whether the write landed.
bool writeAtomically(const std::string& bytes, const std::string& path);

// The whole file, or none when it is missing or unreadable.
std::optional<std::string> readFile(const std::string& path);

bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);

// The largest stored file (a store's JSON, the preferences) the program reads:
// far above anything it writes (a full history is a few megabytes), and small
// enough to read into memory. A larger file is damaged.
inline constexpr uint64_t maximumStoredFileBytes = uint64_t(256) << 20;

// Whether the file exists and is larger than maximumStoredFileBytes.
bool isOversizedStoredFile(const std::string& path);

// Copies a file that exists but cannot be decoded to
// "<path>.corrupt-<UTC yyyyMMddTHHmmssZ>" so the user's data is never
// silently overwritten; a file past maximumStoredFileBytes is moved there
// instead, unread. Returns the copy's path when one was made.
std::optional<std::string> setAsideDamagedFile(const std::string& path, Date when = now());

// Removes a file or a folder with everything in it; failures are ignored.
void removeRecursively(const std::string& path);

std::string joinPath(const std::string& folder, const std::string& name);

}
