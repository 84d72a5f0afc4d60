/*
 * Checks how a chosen media file is copied into a folder: the name it gets, the bytes it holds,
 * what a failure reports and where the background variant answers. The tests pass a fixed number
 * of seconds instead of the clock, so the names can be compared exactly and collisions forced.
 * Sources are written by small helpers into temporary folders and the copies read back whole.
 */
#include "TestSupport.h"
#include "storage/MediaCopy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace vantrel {

namespace {

std::string readAll(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so callers check that the copy
    // succeeded before they compare contents.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void writeAll(const std::string& path, const std::string& bytes)
{
    // The temporary stream is destroyed at the end of the statement, so the bytes are on file
    // before the function returns. Existing contents are replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

}

TEST(MediaCopy, copiesAreNamedAfterTheSecondAndTheSourcesOwnExtension)
{
    struct Case {
        const char* source;
        int attempt;
        const char* name;
    };
    // The extension is what follows the last dot of the file name, case kept. A leading dot does
    // not start one, and neither does a dot in a folder's name; the copy then ends in a bare dot.
    // Attempt 1 adds no number, attempt 2 adds "-2".
    const Case cases[] = {
        { "/home/léa/Images/Plage.PNG", 1, "wallpaper-1700000000.PNG" },
        { "/tmp/clip.tar.webm", 1, "wallpaper-1700000000.webm" },
        { "/tmp/sans-extension", 1, "wallpaper-1700000000." },
        { "/tmp/.cache/.hidden", 1, "wallpaper-1700000000." },
        { "/tmp/photo.gif", 2, "wallpaper-1700000000-2.gif" },
        { "/tmp/photo.gif", 3, "wallpaper-1700000000-3.gif" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(MediaCopy::fileName("wallpaper", 1700000000, item.source, item.attempt), item.name) << item.source;
}

TEST(MediaCopy, aCopyIsByteIdenticalAndACollisionGetsAFreeName)
{
    test::TemporaryFolder folder;
    std::string media = folder.file("Media");
    mkdir(media.c_str(), 0700);
    // The length is given because the text holds NUL bytes: 8 bytes of signature, 2 NULs and 6
    // letters make 16, while a plain C string would stop after 8.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0binary", 16);
    std::string source = folder.file("photo.png");
    writeAll(source, bytes);

    auto first = MediaCopy::copyNow(source, media, "wallpaper", 42);
    ASSERT_TRUE(first.succeeded()) << first.error;
    EXPECT_EQ(*first.path, media + "/wallpaper-42.png");
    EXPECT_EQ(readAll(*first.path), bytes);

    // A second pick in the same second never overwrites the first copy.
    writeAll(source, "other picture");
    auto second = MediaCopy::copyNow(source, media, "wallpaper", 42);
    ASSERT_TRUE(second.succeeded());
    EXPECT_EQ(*second.path, media + "/wallpaper-42-2.png");
    EXPECT_EQ(readAll(*first.path), bytes);
    EXPECT_EQ(readAll(*second.path), "other picture");
    EXPECT_EQ(*MediaCopy::copyNow(source, media, "wallpaper", 42).path, media + "/wallpaper-42-3.png");
}

TEST(MediaCopy, aFailedCopyGivesNoPathAndLeavesNothingBehind)
{
    test::TemporaryFolder folder;
    std::string media = folder.file("Media");
    mkdir(media.c_str(), 0700);
    auto missing = MediaCopy::copyNow(folder.file("vanished.mov"), media, "wallpaper", 7);
    EXPECT_FALSE(missing.succeeded());
    EXPECT_FALSE(missing.error.empty());
    auto aFolder = MediaCopy::copyNow(folder.path(), media, "wallpaper", 7);
    EXPECT_FALSE(aFolder.succeeded());

    std::string source = folder.file("clip.mov");
    writeAll(source, "frames");
    test::FilePermissionsApply permissions;
    // Mode 0500 still lets the folder be listed and entered but no file be created in it. Write
    // permission returns right after the call, before any check.
    chmod(media.c_str(), 0500);
    auto readOnly = MediaCopy::copyNow(source, media, "wallpaper", 7);
    chmod(media.c_str(), 0700);
    EXPECT_FALSE(readOnly.succeeded());
    auto noFolder = MediaCopy::copyNow(source, folder.file("nowhere"), "wallpaper", 7);
    EXPECT_FALSE(noFolder.succeeded());
    struct stat info {};
    EXPECT_NE(stat((media + "/wallpaper-7.mov").c_str(), &info), 0);
}

TEST(MediaCopy, theBackgroundCopyAnswersOnTheMainThread)
{
    test::TemporaryFolder folder;
    std::string source = folder.file("clip.webm");
    writeAll(source, std::string(3 << 20, 'v'));
    std::optional<MediaCopyResult> result;
    std::thread::id answeredOn;
    // The callback writes to locals of this test, so the test has to stay until the answer has
    // come.
    MediaCopy::copyInBackground(source, folder.path(), "wallpaper", 9, [&](MediaCopyResult copied) {
        answeredOn = std::this_thread::get_id();
        result = std::move(copied);
    });
    EXPECT_FALSE(result) << "the copy never runs inside the call";
    ASSERT_TRUE(test::runUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(answeredOn == std::this_thread::get_id());
    ASSERT_TRUE(result->succeeded());
    EXPECT_EQ(readAll(*result->path).size(), size_t(3 << 20));
}

}
