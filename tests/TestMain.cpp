// Every test program starts with its own empty XDG folders, so nothing a test
// writes reaches the user's real data and no test sees another's files.
#include "TestSupport.h"

#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    std::string root = vantrel::test::makeTemporaryFolder("vantrel-test-home");
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("LANGUAGE", "fr", 1);
    vantrel::test::testHome() = root;
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    vantrel::removeRecursively(root);
    return result;
}
