// Every test program starts with its own empty XDG folders and home, so
// nothing a test writes reaches the user's real data, no test sees another's
// files, and none sees what this machine has installed: the system's data
// folders are seen through a folder of links that leaves out the installed
// applications (another browser's desktop entry would give the import rows an
// icon on one machine and none on the next).
#include "TestSupport.h"

#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

// The system's data folders (icons, GSettings schemas, MIME types, fonts)
// without their "applications" folders.
std::string systemDataWithoutApplications(const std::string& root)
{
    namespace fs = std::filesystem;
    const char* configured = getenv("XDG_DATA_DIRS");
    std::string folders = configured && *configured ? configured : "/usr/local/share:/usr/share";
    std::string shadow = root + "/system-data";
    fs::create_directories(shadow);
    std::stringstream list(folders);
    std::string folder;
    std::error_code error;
    while (std::getline(list, folder, ':')) {
        if (folder.empty() || !fs::is_directory(folder, error))
            continue;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            std::string name = entry.path().filename().string();
            fs::path link = fs::path(shadow) / name;
            // The first folder of the list wins, as it does for XDG lookups.
            if (name == "applications" || fs::symlink_status(link, error).type() != fs::file_type::not_found)
                continue;
            fs::create_symlink(entry.path(), link, error);
        }
    }
    return shadow;
}

// A program registered as several shards runs the share VANTREL_TEST_SHARD
// ("index/count") names. A run that names its own cases (a retry of the
// failed ones) runs them all, whichever shard they came from.
void takeShard()
{
    const char* shard = getenv("VANTREL_TEST_SHARD");
    const char* filter = getenv("GTEST_FILTER");
    if (!shard || (filter && *filter && std::string(filter) != "*"))
        return;
    unsigned index = 0;
    unsigned count = 0;
    if (sscanf(shard, "%u/%u", &index, &count) != 2 || count == 0 || index >= count)
        return;
    setenv("GTEST_SHARD_INDEX", std::to_string(index).c_str(), 1);
    setenv("GTEST_TOTAL_SHARDS", std::to_string(count).c_str(), 1);
}

}

int main(int argc, char** argv)
{
    std::string root = vantrel::test::makeTemporaryFolder("vantrel-test-home");
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_DATA_DIRS", systemDataWithoutApplications(root).c_str(), 1);
    std::filesystem::create_directories(root + "/home");
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("LANGUAGE", "fr", 1);
    vantrel::test::testHome() = root;
    takeShard();
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    vantrel::removeRecursively(root);
    return result;
}
