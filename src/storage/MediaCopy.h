// Copies a file the person picked (a backdrop picture or video, the TV
// photo) into the profile's "Media" folder, off the main thread. The copy is
// named "<prefix>-<seconds>.<extension>" after the moment of the pick, the
// extension exactly as the source has it (a file without one gives a name
// ending in "."); when that name is taken, "-2", "-3"… is added before the
// dot, so an earlier file is never overwritten. The caller stores the new
// path only once the copy has succeeded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vantrel {

struct MediaCopyResult {
    // The copy's full path, or none when the copy failed.
    std::optional<std::string> path;
    // Why it failed (French, for a toast); empty on success.
    std::string error;

    bool succeeded() const { return path.has_value(); }
};

namespace MediaCopy {

// The largest file copied: a backdrop video of several minutes in high
// definition is a few hundred MB; 4 GiB is far past it, and a file past it
// (or something that is not a regular file, a pipe that would never end) is
// refused instead of filling the disk.
inline constexpr uint64_t maximumMediaBytes = uint64_t(4) << 30;

// "wallpaper-1700000000.png", or with `attempt` ≥ 2 "wallpaper-1700000000-2.png".
std::string fileName(const std::string& prefix, int64_t seconds, const std::string& sourcePath, int attempt = 1);

// The extension of the last path component as the file has it: "" when it
// has no dot (a leading dot, as in ".profile", is no extension).
std::string extensionOf(const std::string& path);

// Copies `sourcePath` into `folder` under the first free name, on the
// calling thread. Never overwrites; a partial copy is removed.
MediaCopyResult copyNow(const std::string& sourcePath, const std::string& folder, const std::string& prefix, int64_t seconds);

// The same on a worker thread; `done` runs on the main thread.
void copyInBackground(const std::string& sourcePath, const std::string& folder, const std::string& prefix, int64_t seconds,
    std::function<void(MediaCopyResult)> done);

// The same for a name chosen by the caller: "<stem>.<extension>" (with
// "-2", "-3"… before the dot when taken), e.g. "tv-" followed by a new UUID.
std::string stemmedFileName(const std::string& stem, const std::string& sourcePath, int attempt = 1);
MediaCopyResult copyNamedNow(const std::string& sourcePath, const std::string& folder, const std::string& stem);
void copyNamedInBackground(const std::string& sourcePath, const std::string& folder, const std::string& stem,
    std::function<void(MediaCopyResult)> done);

// Into the current profile's "Media" folder, named after the current time.
void copyIntoMedia(const std::string& sourcePath, const std::string& prefix, std::function<void(MediaCopyResult)> done);

}

}
