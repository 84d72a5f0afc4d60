// An extension's zip archive (from the store, a package or a file the user
// picks), unpacked into a fresh folder through the program's one
// extractor. Whatever the archive holds, only plain files (0600) and
// folders (0700) are written, every one inside the folder, no link is
// made, nothing lies beside the folder, and the limits hold.
#include "FuzzSupport.h"
#include "extensions/ExtensionArchive.h"
#include "platform/FileSystem.h"

#include <glib.h>

#include <sys/stat.h>

using namespace vantrel;

namespace {

constexpr uint64_t maximumBytes = 1 << 20;
constexpr uint64_t maximumEntries = 200;

struct Tally {
    uint64_t bytes { 0 };
    uint64_t entries { 0 };
};

void checkFolder(const std::string& folder, Tally& tally)
{
    GDir* directory = g_dir_open(folder.c_str(), 0, nullptr);
    if (!directory)
        return;
    while (const char* name = g_dir_read_name(directory)) {
        std::string path = joinPath(folder, name);
        struct stat info {};
        fuzz::check(lstat(path.c_str(), &info) == 0, "an unpacked entry cannot be read back");
        ++tally.entries;
        if (S_ISDIR(info.st_mode)) {
            fuzz::check((info.st_mode & 07777) == 0700, "an unpacked folder is not 0700");
            checkFolder(path, tally);
        } else {
            fuzz::check(S_ISREG(info.st_mode), "an unpacked entry is neither a file nor a folder");
            fuzz::check((info.st_mode & 07777) == 0600, "an unpacked file is not 0600");
            tally.bytes += static_cast<uint64_t>(info.st_size);
        }
    }
    g_dir_close(directory);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = joinPath(fuzz::scratchFolder(), "extension-archive");
    removeRecursively(root);
    const std::string folder = ensureDirectory(joinPath(root, "extension"));

    auto failure = unpackExtensionArchive(fuzz::text(data, size), folder, { maximumBytes, maximumEntries });
    Tally tally;
    checkFolder(folder, tally);
    if (!failure) {
        fuzz::check(tally.bytes <= maximumBytes, "more bytes unpacked than the limit");
        fuzz::check(tally.entries <= maximumEntries, "more entries unpacked than the limit");
    }
    GDir* beside = g_dir_open(root.c_str(), 0, nullptr);
    fuzz::check(beside != nullptr, "the scratch folder is gone");
    int names = 0;
    while (g_dir_read_name(beside))
        ++names;
    g_dir_close(beside);
    fuzz::check(names == 1, "something was written beside the extension's folder");
    return 0;
}
