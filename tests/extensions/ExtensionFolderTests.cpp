#include "ExtensionTestSupport.h"
#include "TestSupport.h"

#include "extensions/ExtensionFolder.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

using namespace test;

TEST(ExtensionFolder, sanitizingDeletesLinksAndKeepsEverythingElse)
{
    TemporaryFolder folder;
    std::string extension = joinPath(folder.path(), "ext");
    ensureDirectory(joinPath(extension, "sub/.hidden"));
    writeBytes(joinPath(extension, "manifest.json"), "{}");
    writeBytes(joinPath(extension, "sub/.hidden/a.js"), "a");
    writeBytes(joinPath(folder.path(), "secret.txt"), "secret");
    ASSERT_EQ(symlink(joinPath(folder.path(), "secret.txt").c_str(), joinPath(extension, "sub/.hidden/secret").c_str()), 0);
    ASSERT_EQ(symlink("/", joinPath(extension, "root").c_str()), 0);
    ASSERT_EQ(symlink("manifest.json", joinPath(extension, "inside").c_str()), 0);

    EXPECT_EQ(sanitizeExtensionFolder(extension), std::nullopt);
    EXPECT_EQ(treeOf(extension), (std::vector<std::string> { "manifest.json", "sub", "sub/.hidden", "sub/.hidden/a.js" }));
    EXPECT_EQ(readBytes(joinPath(folder.path(), "secret.txt")), "secret");
    // A folder that is not there is left alone.
    EXPECT_EQ(sanitizeExtensionFolder(joinPath(folder.path(), "missing")), std::nullopt);
}

TEST(ExtensionFolder, copiesPlainFilesOnlyAndNeverEntersTheSkippedFolder)
{
    TemporaryFolder folder;
    std::string source = joinPath(folder.path(), "my extension");
    std::string extensions = joinPath(source, "profile/Extensions");
    ensureDirectory(joinPath(source, "icons"));
    ensureDirectory(extensions);
    writeBytes(joinPath(source, "manifest.json"), "{\"name\":\"x\"}");
    writeBytes(joinPath(source, "icons/16.png"), std::string("\x89PNG\0\1", 6));
    writeBytes(joinPath(extensions, "installed.js"), "x");
    writeBytes(joinPath(folder.path(), "private.txt"), "private");
    ASSERT_EQ(symlink(joinPath(folder.path(), "private.txt").c_str(), joinPath(source, "link.txt").c_str()), 0);
    ASSERT_EQ(symlink(folder.path().c_str(), joinPath(source, "up").c_str()), 0);
    ASSERT_EQ(mkfifo(joinPath(source, "pipe").c_str(), 0600), 0);

    std::string target = joinPath(folder.path(), "copy");
    EXPECT_EQ(copyExtensionFolder(source, target, extensions), std::nullopt);
    EXPECT_EQ(treeOf(target), (std::vector<std::string> { "icons", "icons/16.png", "manifest.json", "profile" }));
    EXPECT_EQ(readBytes(joinPath(target, "icons/16.png")), std::string("\x89PNG\0\1", 6));
    EXPECT_EQ(fileMode(joinPath(target, "manifest.json")), 0600);
    EXPECT_TRUE(holdsRegularFile(target, "manifest.json"));
    EXPECT_FALSE(holdsRegularFile(source, "link.txt"));

    // An existing target is not written into.
    auto failure = copyExtensionFolder(source, target, extensions);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 7);
}

}
}
