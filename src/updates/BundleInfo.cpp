/*
 * Reads an install unit's information file into optional texts, going through the bounded JSON
 * parser and leaving out each field that is absent or of another type.
 */
#include "updates/BundleInfo.h"

#include "platform/FileSystem.h"
#include "updates/BoundedJson.h"

#include <sys/stat.h>

namespace vantrel {

namespace {

// Far above what the file holds; a larger one is not ours.
constexpr off_t largestInfoFile = 64 * 1024;

}

std::optional<BundleInfo> BundleInfo::read(const std::string& bundlePath)
{
    std::string path = joinPath(bundlePath, fileName);
    struct stat status {};
    // lstat makes a link fail the regular-file test, and a file of exactly 65536 bytes still
    // passes.
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > largestInfoFile)
        return std::nullopt;
    auto text = readRegularFile(path, largestInfoFile);
    if (!text)
        return std::nullopt;
    auto parsed = parseBoundedJSON(*text);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    BundleInfo info;
    if (auto found = parsed->find("identifier"); found != parsed->end() && found->is_string())
        info.identifier = found->get<std::string>();
    if (auto found = parsed->find("version"); found != parsed->end() && found->is_string())
        info.version = found->get<std::string>();
    if (auto found = parsed->find("build"); found != parsed->end()) {
        // A build of "412" and one of 412 both end as the text "412"; a fraction such as 4.5
        // leaves the field empty.
        if (found->is_string())
            info.build = found->get<std::string>();
        else if (found->is_number_integer())
            info.build = std::to_string(found->get<int64_t>());
    }
    return info;
}

}
