/*
 * Tests sanitizeExtensionFolder, which cleans a folder in place, and copyExtensionFolder, which
 * copies a developer's folder to a new place within limits. The two treat links differently: the
 * first deletes them wherever they point, while the second leaves inward ones out and refuses the
 * whole copy for an outward one. The trees are built in temporary folders, and the copy's third
 * argument names a folder that it must not enter.
 */
#include "ExtensionTestSupport.h"
#include "TestSupport.h"

#include "extensions/ExtensionFolder.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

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
    // The three links point outside, at the root and inside. The first sits in a folder whose name
    // starts with a dot, so the walk must enter hidden folders too; following the second would
    // send it across the whole file system.
    ASSERT_EQ(symlink(joinPath(folder.path(), "secret.txt").c_str(), joinPath(extension, "sub/.hidden/secret").c_str()), 0);
    ASSERT_EQ(symlink("/", joinPath(extension, "root").c_str()), 0);
    ASSERT_EQ(symlink("manifest.json", joinPath(extension, "inside").c_str()), 0);

    EXPECT_EQ(sanitizeExtensionFolder(extension), std::nullopt);
    EXPECT_EQ(treeOf(extension), (std::vector<std::string> { "manifest.json", "sub", "sub/.hidden", "sub/.hidden/a.js" }));
    EXPECT_EQ(readBytes(joinPath(folder.path(), "secret.txt")), "secret");
    // A folder that is not there is left alone.
    EXPECT_EQ(sanitizeExtensionFolder(joinPath(folder.path(), "missing")), std::nullopt);
}

TEST(ExtensionFolder, copiesPlainFilesAndInwardLinksOutAndNeverEntersTheSkippedFolder)
{
    TemporaryFolder folder;
    std::string source = joinPath(folder.path(), "my extension");
    // The skipped folder lies inside the source, as when a profile is kept in the chosen folder.
    // Its parent "profile" is still copied, empty.
    std::string extensions = joinPath(source, "profile/Extensions");
    ensureDirectory(joinPath(source, "icons"));
    ensureDirectory(extensions);
    writeBytes(joinPath(source, "manifest.json"), "{\"name\":\"x\"}");
    // The length is given because the text holds a zero byte, where a plain literal would end: six
    // bytes in all.
    writeBytes(joinPath(source, "icons/16.png"), std::string("\x89PNG\0\1", 6));
    writeBytes(joinPath(extensions, "installed.js"), "x");
    ASSERT_EQ(symlink("manifest.json", joinPath(source, "inside").c_str()), 0);

    std::string target = joinPath(folder.path(), "copy");
    EXPECT_EQ(copyExtensionFolder(source, target, extensions), std::nullopt);
    EXPECT_EQ(treeOf(target), (std::vector<std::string> { "icons", "icons/16.png", "manifest.json", "profile" }));
    EXPECT_EQ(readBytes(joinPath(target, "icons/16.png")), std::string("\x89PNG\0\1", 6));
    EXPECT_EQ(fileMode(joinPath(target, "manifest.json")), 0600);
    EXPECT_TRUE(holdsRegularFile(target, "manifest.json"));
    // The link leads to a plain file but is not one itself, so it does not count.
    EXPECT_FALSE(holdsRegularFile(source, "inside"));

    // An existing target is not written into.
    auto failure = copyExtensionFolder(source, target, extensions);
    // The first copy made the target, so the same call now fails with code 7 instead of merging
    // into it.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 7);
}

// What a developer's folder must not bring in refuses the whole copy with a
// French reason: more than an extension holds, a link that leads out of
// the folder, a special file.
TEST(ExtensionFolder, refusesOversizedFoldersOutwardLinksAndSpecialFiles)
{
    const std::string tooLarge = "Le dossier choisi est plus volumineux qu'une extension : refusé.";
    const std::string unsafe = "Le dossier choisi contient un lien vers l'extérieur ou un fichier spécial : refusé.";
    struct Case {
        const char* name;
        std::function<void(const std::string& source, const std::string& outside)> make;
        ExtensionArchiveLimits limits;
        std::string message;
    };
    // The limits are bytes, then entries. One file of 65 bytes passes 64; 40 + 40 = 80 passes it
    // only as a sum. Five small files, with the manifest and "sub" that the loop below makes, pass
    // 4 entries while staying far under 1024 bytes.
    const std::vector<Case> cases {
        { "more bytes than an extension", [](const std::string& source, const std::string&) { writeBytes(joinPath(source, "big.js"), std::string(65, 'x')); },
            { 64, 100 }, tooLarge },
        { "bytes that add up past the bound", [](const std::string& source, const std::string&) {
             writeBytes(joinPath(source, "a.js"), std::string(40, 'a'));
             writeBytes(joinPath(source, "b.js"), std::string(40, 'b'));
         },
            { 64, 100 }, tooLarge },
        { "more entries than an extension", [](const std::string& source, const std::string&) {
             for (int index = 0; index < 5; ++index)
                 writeBytes(joinPath(source, std::to_string(index) + ".js"), "x");
         },
            { 1024, 4 }, tooLarge },
        { "a link to a file outside", [](const std::string& source, const std::string& outside) {
             ASSERT_EQ(symlink(joinPath(outside, "private.txt").c_str(), joinPath(source, "link.txt").c_str()), 0);
         },
            {}, unsafe },
        { "a link to the folder above", [](const std::string& source, const std::string& outside) {
             // The outer folder holds the source itself, so following this link would lead back
             // into the source again and again.
             ASSERT_EQ(symlink(outside.c_str(), joinPath(source, "sub/up").c_str()), 0);
         },
            {}, unsafe },
        { "a pipe", [](const std::string& source, const std::string&) { ASSERT_EQ(mkfifo(joinPath(source, "pipe").c_str(), 0600), 0); }, {}, unsafe },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new folder for each case, so that the big files and links of one do not get the next
        // refused.
        TemporaryFolder folder;
        std::string source = joinPath(folder.path(), "ext");
        ensureDirectory(joinPath(source, "sub"));
        writeBytes(joinPath(source, "manifest.json"), "{}");
        writeBytes(joinPath(folder.path(), "private.txt"), "private");
        testCase.make(source, folder.path());

        std::string target = joinPath(folder.path(), "copy");
        // The folder to skip was never made here; the copy must still reach the check that each
        // case is about.
        auto failure = copyExtensionFolder(source, target, joinPath(folder.path(), "Extensions"), testCase.limits);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, 6);
        EXPECT_EQ(failure->message, testCase.message);
        // Nothing of the outside came in.
        EXPECT_FALSE(readBytes(joinPath(target, "link.txt")) == "private");
    }
}

}
}
