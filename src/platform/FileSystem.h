// Small file helpers shared by the storage layer: folders, atomic writes,
// whole-file reads and setting aside a damaged or unreadable file.
//
// The program's own files hold a user's browsing (history, sessions, notes):
// they are created readable by their owner only (files 0600, folders 0700),
// and a folder of the program's own is tightened when it already exists.
#pragma once

#include "platform/Date.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// Who may read what a helper creates. Only things made for the user to use
// outside the program (downloads, exports) are shared; everything the
// program keeps for itself is the owner's alone.
enum class FileAccess {
    ownerOnly, // Files 0600, folders 0700.
    shared,    // Files 0644, folders 0755 (before the umask).
};

// Creates the folder and any missing parents; failures (including "exists")
// are ignored. An existing folder keeps its mode. Returns the same path.
std::string ensureDirectory(const std::string& path, FileAccess access = FileAccess::ownerOnly);

// Creates a folder of the program's own (0700), or tightens it to 0700 when
// it already exists with a wider mode. Failures are ignored. Returns the path.
std::string ensurePrivateDirectory(const std::string& path);

// Creates an empty file of the owner's alone (0600) where none is, or
// tightens an existing one to 0600, for a file another library fills in
// (the cookie database). Failures are ignored.
void preparePrivateFile(const std::string& path);

// Writes the bytes to a temporary file beside `path` that then replaces it in
// one step: a reader sees the old file or the new one, never a part. The
// temporary file is created with the access's mode, so an older file with a
// wider mode is tightened by the replacement. Returns whether the write
// landed.
bool writeAtomically(const std::string& bytes, const std::string& path, FileAccess access = FileAccess::ownerOnly);

// The whole file, or none when it is missing or unreadable. Unchecked: only
// for files the caller made itself; everything else goes through
// readStoreFile or readRegularFile.
std::optional<std::string> readFile(const std::string& path);

// The one checked reader of the files the program keeps in its own folders.
// Only a regular file is read (a link is followed to one), never more than
// `maximumBytes` of it and without blocking: a link to a device, a pipe or a
// folder in the file's place, or a file past the limit, gives none instead
// of a start that hangs or fills the memory.

// Reads a store's file (its JSON, the preferences, the journal) of at most
// `maximumBytes`. A missing file gives none. A file that is there but cannot
// be read (no permission, a folder, a pipe or a device in its place, an input
// error) or is larger than the limit also gives none, but is first moved
// aside as "<path>.corrupt-<stamp>" with a log line, so the store's next save
// neither replaces it nor fails for good.
std::optional<std::string> readStoreFile(const std::string& path, uint64_t maximumBytes, Date when = now());
// The same with the limit of a store's JSON, maximumStoredFileBytes.
std::optional<std::string> readStoreFile(const std::string& path, Date when = now());

// Whether the checked reader follows a link in the file's own place.
enum class FinalLink {
    follow,
    // A link there gives none (an unpacked bundle names its files itself).
    refuse,
};

// Reads a file that is not kept as the user's data (a cached icon, a shipped
// resource, a desktop entry, the system's description, a file of an
// extension's folder, a picture the user chose, a native host's manifest):
// a regular file of at most `maximumBytes` (also when it grows while being
// read), or none. Nothing is moved: a link to /dev/zero, a pipe or a huge
// file can neither hang the program nor fill its memory. The type and size
// are those of the file opened, never of an earlier look at the path.
std::optional<std::string> readRegularFile(const std::string& path, uint64_t maximumBytes, FinalLink link = FinalLink::follow);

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

// From this call on, for the rest of the process, the helpers above create
// and write nothing (writes report failure, folders are not made): the
// factory reset calls it before it deletes the program's folders, so no late
// save can bring a file or a folder back. Any thread.
void refuseWritesFromNowOn();
bool writesRefused();

std::string joinPath(const std::string& folder, const std::string& name);

}
