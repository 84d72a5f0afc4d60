/*
 * Reads a whole file through one descriptor: the type and size are checked on the file already
 * opened, then the contents are read in blocks up to the limit.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

std::optional<std::string> readRegularFile(const std::string& path, size_t maximumBytes)
{
    // Non-blocking, so a pipe in the file's place cannot hang the caller.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<unsigned long long>(info.st_size) > maximumBytes) {
        ::close(descriptor);
        return std::nullopt;
    }
    std::string contents;
    // Only a hint from the size at opening; the loop below reads to the real end.
    contents.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(descriptor, buffer, sizeof(buffer));
        if (count > 0) {
            // With a limit of 100, a file of 100 bytes passes, but 5 more added meanwhile make 105
            // and give none.
            if (contents.size() + static_cast<size_t>(count) > maximumBytes) {
                ::close(descriptor);
                return std::nullopt;
            }
            contents.append(buffer, static_cast<size_t>(count));
            continue;
        }
        if (count == 0)
            break;
        if (errno == EINTR)
            continue;
        ::close(descriptor);
        return std::nullopt;
    }
    ::close(descriptor);
    return contents;
}

}
