// Small file helpers shared by the storage layer: folders, atomic writes,
// whole-file reads and setting aside a damaged or unreadable file.
//
// The program's own files hold a user's browsing (history, sessions, notes):
// they are created readable by their owner only (files 0600, folders 0700),
// and a folder of the program's own is tightened when it already exists.
#pragma once

#include "platform/Date.h"

#include <cstdint>
#include <functional>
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

// Whether a helper follows a link in the place of the file or folder it is
// given.
enum class FinalLink {
    follow,
    // A link there is refused: never read, written, changed or emptied
    // through.
    refuse,
};

// Creates a folder of the program's own (0700), or tightens it to 0700 when
// it already exists with a wider mode. Failures are ignored. Returns the path.
// A folder inside the data or cache folders is never reached through a link
// (FinalLink::refuse): a link in its place, or anything else that is not a
// folder, is moved aside as a damaged file is (setAsideDamagedFile: its
// target keeps its files and its mode) and a new folder takes its place.
// Only the data and cache folders themselves, which a person may have put
// on another disk with a link, are followed.
std::string ensurePrivateDirectory(const std::string& path, FinalLink link = FinalLink::refuse);

// Moves aside, as setAsideDamagedFile does, every link found inside
// `folder` (itself never followed) and, `depth` levels down, inside its
// folders: the files another library writes there (the web engine's
// databases and caches) are then never written through a link. Nothing
// else is touched. Failures are ignored.
void setAsideLinksWithin(const std::string& folder, int depth = 1);

// Creates an empty file of the owner's alone (0600) where none is, or
// tightens an existing one to 0600, for a file another library fills in
// (the cookie database). A link in its place is moved aside as
// openOwnFileForWriting does. Failures are ignored.
void preparePrivateFile(const std::string& path);

// Opens a file of the program's own that it writes in place (a journal it
// appends to, a log a helper fills), for writing with `flags` added
// (O_APPEND, O_TRUNC), creating it the owner's alone (0600) when missing and
// tightening an older one to 0600. A link in its place is never followed:
// it is moved aside as a damaged file is (its target keeps its bytes and
// mode) and a new file takes its place. Anything else that is not a
// regular file (a pipe, a device, a folder) is refused without blocking.
// The descriptor (blocking, close-on-exec), or -1 with errno.
int openOwnFileForWriting(const std::string& path, int flags = 0);

// Writes the bytes to a temporary file beside `path` that then replaces it in
// one step: a reader sees the old file or the new one, never a part. The
// temporary file is created with the access's mode, so an older file with a
// wider mode is tightened by the replacement. Returns whether the write
// landed.
bool writeAtomically(const std::string& bytes, const std::string& path, FileAccess access = FileAccess::ownerOnly);
// The same write, telling why it did not land: 0 when it did, else the
// system's error number (ENOSPC for a full disk), ECANCELED when writes are
// refused on purpose (after a factory reset began, or over a damaged file
// left in place).
int writeAtomicallyOrError(const std::string& bytes, const std::string& path, FileAccess access = FileAccess::ownerOnly);

// The whole file, or none when it is missing or unreadable. Unchecked: only
// for files the caller made itself; everything else goes through
// readStoreFile, readRegularFile or readFileChecked.
std::optional<std::string> readFile(const std::string& path);

// What the one checked reader found. Only a regular file is read (a link is
// followed to one unless refused), never more than the bound and without
// blocking: a link to a device, a pipe or a folder in the file's place, or a
// file past the bound (also one that grows while it is read), is refused
// instead of hanging or filling the memory. The type and size are those of
// the file opened, never of an earlier look at the path.
struct FileRead {
    enum class Outcome {
        read,
        // Nothing there (a dangling link counts as nothing).
        missing,
        // No permission, an input error, or not a regular file.
        unreadable,
        // Larger than the bound.
        tooLarge,
    };
    Outcome outcome { Outcome::missing };
    std::string contents;
    // The system's error number of a failure (EFBIG when too large, EINVAL
    // or EISDIR for something that is not a regular file).
    int error { 0 };
};
FileRead readFileChecked(const std::string& path, uint64_t maximumBytes, FinalLink link = FinalLink::follow);

// Reads a store's file (its JSON, the preferences, the journal) of at most
// `maximumBytes`, the bound of that store's content. A missing file gives
// none. A file that is there but cannot be read (no permission, a folder, a
// pipe or a device in its place, an input error) or is larger than the
// bound also gives none, but is first moved aside unread, as
// setAsideDamagedFile does, so the store's next save neither replaces it nor
// fails for good.
// A store that writes its file in place reads it with FinalLink::refuse: a
// link there is then moved aside unread too.
std::optional<std::string> readStoreFile(const std::string& path, uint64_t maximumBytes, Date when = now(), FinalLink link = FinalLink::follow);

// Reads a file that is not kept as the user's data (a cached icon, a shipped
// resource, a desktop entry, the system's description, a file of an
// extension's folder, a picture the user chose, a native host's manifest):
// a regular file of at most `maximumBytes`, or none. Nothing is moved.
std::optional<std::string> readRegularFile(const std::string& path, uint64_t maximumBytes, FinalLink link = FinalLink::follow);

// Why the bounded copier stopped.
struct FileCopyFailure {
    enum class Side { reading, writing };
    Side side { Side::reading };
    // The system's error number: EFBIG for a source past the bound (also one
    // that grew past it while it was copied), EINVAL or EISDIR for a source
    // that is not a regular file, EEXIST for a target already there.
    int error { 0 };
};

// The one bounded copier: copies the regular file `from` (a link followed
// unless refused) to the new file `to` (the owner's alone, never replacing
// anything there, never through a link), at most `maximumBytes` of it,
// without blocking on a pipe or a device. On failure nothing is left at
// `to`. `copied` receives the bytes written on success. `progress`, when
// given, hears the bytes copied so far and the source's size after each
// piece; answering false stops the copy (a failure of writing, ECANCELED).
using FileCopyProgress = std::function<bool(uint64_t copiedBytes, uint64_t totalBytes)>;
std::optional<FileCopyFailure> copyRegularFile(const std::string& from, const std::string& to, uint64_t maximumBytes,
    FinalLink link = FinalLink::follow, uint64_t* copied = nullptr, const FileCopyProgress& progress = {});

bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);

// Moves a store file that exists but cannot be used (it does not decode, it
// is past its store's bound, or it cannot be read at all) out of its store's
// way, to "<path>.corrupt-<UTC yyyyMMddTHHmmssZ>" (with a counter when that
// name is taken), so the user's data is never silently overwritten and the
// next start finds no damaged file. It is renamed, never read or copied, so
// a huge file, a pipe or a link is set aside as it is. When it cannot be
// moved, it stays in place and no save replaces it for the rest of the run.
// Either way one DamagedFileReport tells the person. Returns where the file
// went.
std::optional<std::string> setAsideDamagedFile(const std::string& path, Date when = now());

// Removes a file or a folder with everything in it; failures are ignored.
// Never leaves the folder: a link in it, or in `path`'s own place, is
// removed itself, never followed, and a folder swapped for a link while it
// is emptied is not entered.
void removeRecursively(const std::string& path);

// From this call on, for the rest of the process, the helpers above create
// and write nothing (writes report failure, folders are not made): the
// factory reset calls it before it deletes the program's folders, so no late
// save can bring a file or a folder back. Any thread.
void refuseWritesFromNowOn();
bool writesRefused();

std::string joinPath(const std::string& folder, const std::string& name);

}
