/*
 * Copies a picked media file into a folder under a name not yet taken, and reports either the new
 * path or a message for the user. The calls that take a prefix and a time reduce to copyNamedNow,
 * which does the copy and the search for a free name. The background versions run the same code on
 * a detached thread and bring the result back through the main queue, so `done` runs there and not
 * on the copying thread.
 */
#include "storage/MediaCopy.h"

#include "platform/Date.h"
#include "platform/FileSystem.h"
#include "platform/Localize.h"
#include "platform/MainQueue.h"
#include "storage/DataFolders.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vantrel::MediaCopy {

namespace {

// A name taken this many times in a row is a sign something else is wrong.
constexpr int attemptLimit = 1000;

// Callers tell the outcomes apart by the path: it is none here, while a success carries a path and
// an empty message.
MediaCopyResult failure(const std::string& message)
{
    return MediaCopyResult { std::nullopt, message };
}

}

std::string extensionOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = last.find_last_of('.');
    // Only the last path component counts, so "/a.b/clip" has no extension, and neither has a
    // hidden file such as ".clip". "clip.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0)
        return {};
    return last.substr(dot + 1);
}

// With stem "cover" and source "a.png", attempt 1 gives "cover.png" and attempt 3 "cover-3.png".
std::string stemmedFileName(const std::string& stem, const std::string& sourcePath, int attempt)
{
    std::string name = stem;
    if (attempt > 1)
        name += "-" + std::to_string(attempt);
    return name + "." + extensionOf(sourcePath);
}

std::string fileName(const std::string& prefix, int64_t seconds, const std::string& sourcePath, int attempt)
{
    // Prefix "bg", 1700000000 seconds and attempt 2 on a .mov source give "bg-1700000000-2.mov".
    // copyNow builds the same stem by itself, so the two must change together.
    return stemmedFileName(prefix + "-" + std::to_string(seconds), sourcePath, attempt);
}

MediaCopyResult copyNow(const std::string& sourcePath, const std::string& folder, const std::string& prefix, int64_t seconds)
{
    return copyNamedNow(sourcePath, folder, prefix + "-" + std::to_string(seconds));
}

MediaCopyResult copyNamedNow(const std::string& sourcePath, const std::string& folder, const std::string& stem)
{
    // The copier makes a new file only, which both finds a free name and
    // guarantees nothing is overwritten, even when two copies race for the
    // same second.
    for (int attempt = 1; attempt <= attemptLimit; ++attempt) {
        std::string destination = folder + "/" + stemmedFileName(stem, sourcePath, attempt);
        auto failed = copyRegularFile(sourcePath, destination, maximumMediaBytes);
        if (!failed)
            return MediaCopyResult { destination, {} };
        // A source that cannot be read, or is over the size limit, would fail under any name, so
        // the search ends at once.
        if (failed->side == FileCopyFailure::Side::reading)
            return failure(failed->error == EFBIG ? L("Le fichier choisi est trop volumineux.") : L("Le fichier choisi n'a pas pu être lu."));
        // Only a taken name is worth another attempt.
        if (failed->error != EEXIST)
            return failure(L("La copie du fichier n'a pas abouti."));
    }
    return failure(L("Le dossier Media n'accepte pas la copie."));
}

void copyInBackground(const std::string& sourcePath, const std::string& folder, const std::string& prefix, int64_t seconds,
    std::function<void(MediaCopyResult)> done)
{
    // Videos can be large: the copy never holds up the main thread.
    std::thread([sourcePath, folder, prefix, seconds, done = std::move(done)]() mutable {
        auto result = copyNow(sourcePath, folder, prefix, seconds);
        // `done` and the result are moved along, so the finished thread keeps no share in them.
        MainQueue::post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    }).detach();
}

void copyNamedInBackground(const std::string& sourcePath, const std::string& folder, const std::string& stem,
    std::function<void(MediaCopyResult)> done)
{
    std::thread([sourcePath, folder, stem, done = std::move(done)]() mutable {
        auto result = copyNamedNow(sourcePath, folder, stem);
        MainQueue::post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    }).detach();
}

void copyIntoMedia(const std::string& sourcePath, const std::string& prefix, std::function<void(MediaCopyResult)> done)
{
    // Rounded down to whole seconds, 12.9 becoming 12. Copies with the same prefix within one
    // second share a stem and are told apart by the attempt number.
    auto seconds = static_cast<int64_t>(std::floor(secondsSince1970(now())));
    copyInBackground(sourcePath, mediaFolder(), prefix, seconds, std::move(done));
}

}
