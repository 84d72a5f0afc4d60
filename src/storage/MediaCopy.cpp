#include "storage/MediaCopy.h"

#include "platform/Date.h"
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

bool writeAll(int descriptor, const char* data, ssize_t size)
{
    while (size > 0) {
        ssize_t written = ::write(descriptor, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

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
    if (dot == std::string::npos || dot == 0)
        return {};
    return last.substr(dot + 1);
}

std::string stemmedFileName(const std::string& stem, const std::string& sourcePath, int attempt)
{
    std::string name = stem;
    if (attempt > 1)
        name += "-" + std::to_string(attempt);
    return name + "." + extensionOf(sourcePath);
}

std::string fileName(const std::string& prefix, int64_t seconds, const std::string& sourcePath, int attempt)
{
    return stemmedFileName(prefix + "-" + std::to_string(seconds), sourcePath, attempt);
}

MediaCopyResult copyNow(const std::string& sourcePath, const std::string& folder, const std::string& prefix, int64_t seconds)
{
    return copyNamedNow(sourcePath, folder, prefix + "-" + std::to_string(seconds));
}

MediaCopyResult copyNamedNow(const std::string& sourcePath, const std::string& folder, const std::string& stem)
{
    int source = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return failure(L("Le fichier choisi n'a pas pu être lu."));
    struct stat info {};
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(source);
        return failure(L("Le fichier choisi n'a pas pu être lu."));
    }

    // O_EXCL both finds a free name and guarantees nothing is overwritten,
    // even when two copies race for the same second.
    std::string destination;
    int target = -1;
    for (int attempt = 1; attempt <= attemptLimit && target < 0; ++attempt) {
        destination = folder + "/" + stemmedFileName(stem, sourcePath, attempt);
        target = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (target < 0 && errno != EEXIST)
            break;
    }
    if (target < 0) {
        ::close(source);
        return failure(L("Le dossier Media n'accepte pas la copie."));
    }

    bool copied = true;
    char buffer[1 << 16];
    for (;;) {
        ssize_t count = ::read(source, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            copied = false;
            break;
        }
        if (count == 0)
            break;
        if (!writeAll(target, buffer, count)) {
            copied = false;
            break;
        }
    }
    ::close(source);
    if (::close(target) != 0)
        copied = false;
    if (!copied) {
        ::unlink(destination.c_str());
        return failure(L("La copie du fichier n'a pas abouti."));
    }
    return MediaCopyResult { destination, {} };
}

void copyInBackground(const std::string& sourcePath, const std::string& folder, const std::string& prefix, int64_t seconds,
    std::function<void(MediaCopyResult)> done)
{
    // Videos can be large: the copy never holds up the main thread.
    std::thread([sourcePath, folder, prefix, seconds, done = std::move(done)]() mutable {
        auto result = copyNow(sourcePath, folder, prefix, seconds);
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
    auto seconds = static_cast<int64_t>(std::floor(secondsSince1970(now())));
    copyInBackground(sourcePath, mediaFolder(), prefix, seconds, std::move(done));
}

}
