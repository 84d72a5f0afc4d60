#include "TestSupport.h"

#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <unistd.h>

namespace vantrel {

TEST(Defaults, typedValuesSurviveAReload)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("Vantrel/preferences.json");
    Date when = *parseIso8601("2026-01-02T03:04:05Z");
    {
        Defaults defaults(path);
        defaults.setBool("flag", true);
        defaults.setInteger("count", 42);
        defaults.setDouble("ratio", 0.16);
        defaults.setString("name", "Zoé");
        defaults.setStringArray("pins", { "library", "split" });
        defaults.setData("blob", std::string("\x00\x01\xff", 3));
        defaults.setDate("when", when);
        defaults.setDoubleDictionary("siteZoom", { { "example.com", 1.25 } });
        defaults.synchronize();
    }
    Defaults reloaded(path);
    EXPECT_TRUE(reloaded.boolForKey("flag"));
    EXPECT_EQ(reloaded.integerForKey("count"), 42);
    EXPECT_DOUBLE_EQ(reloaded.doubleForKey("ratio"), 0.16);
    EXPECT_EQ(reloaded.string("name"), "Zoé");
    EXPECT_EQ(reloaded.stringArray("pins"), (std::vector<std::string> { "library", "split" }));
    EXPECT_EQ(reloaded.data("blob"), std::string("\x00\x01\xff", 3));
    EXPECT_EQ(reloaded.date("when"), when);
    EXPECT_EQ(reloaded.doubleDictionary("siteZoom"), (std::map<std::string, double> { { "example.com", 1.25 } }));
}

TEST(Defaults, accessorsConvertLikeTheMac)
{
    test::TemporaryFolder folder;
    Defaults defaults(folder.file("p.json"));
    defaults.setString("text", "300");
    defaults.setDouble("fraction", 2.9);
    defaults.setBool("yes", true);
    struct Case {
        const char* key;
        bool asBool;
        int64_t asInteger;
        double asDouble;
        bool present;
    } cases[] = {
        { "absent", false, 0, 0.0, false },
        { "text", true, 0, 0.0, true }, // A non-number reads as 0.
        { "fraction", true, 2, 2.9, true },
        { "yes", true, 1, 1.0, true },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(defaults.boolForKey(c.key), c.asBool) << c.key;
        EXPECT_EQ(defaults.integerForKey(c.key), c.asInteger) << c.key;
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(c.key), c.asDouble) << c.key;
        EXPECT_EQ(defaults.has(c.key), c.present) << c.key;
    }
    EXPECT_FALSE(defaults.number("text"));
    EXPECT_FALSE(defaults.string("fraction"));
}

TEST(Defaults, removeOneKeyAndRemoveAll)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("p.json");
    Defaults defaults(path);
    defaults.setBool("a", true);
    defaults.setBool("b", true);
    defaults.remove("a");
    EXPECT_FALSE(defaults.has("a"));
    EXPECT_TRUE(defaults.has("b"));
    defaults.removeAll();
    EXPECT_FALSE(defaults.has("b"));
    defaults.synchronize();
    EXPECT_EQ(readFile(path), "{}");
}

TEST(Defaults, writesReachTheDiskCoalescedOnTheNextTurn)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("p.json");
    Defaults defaults(path);
    for (int i = 0; i < 50; ++i)
        defaults.setInteger("counter", i);
    EXPECT_FALSE(fileExists(path)) << "writes land in memory first";
    test::runFor(0.01);
    SerialQueue::disk().drain();
    Defaults reloaded(path);
    EXPECT_EQ(reloaded.integerForKey("counter"), 49);
}

TEST(Defaults, aDamagedFileIsSetAsideNotLost)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("p.json");
    writeAtomically("{ not json", path);
    Defaults defaults(path);
    EXPECT_FALSE(defaults.has("anything"));
    defaults.setBool("fresh", true);
    defaults.synchronize();
    int asideCount = 0;
    GDir* dir = g_dir_open(folder.path().c_str(), 0, nullptr);
    while (const char* name = g_dir_read_name(dir)) {
        std::string file(name);
        if (file.rfind("p.json.corrupt-", 0) == 0) {
            ++asideCount;
            EXPECT_EQ(readFile(folder.file(file)), "{ not json");
        }
    }
    g_dir_close(dir);
    EXPECT_EQ(asideCount, 1);
}

TEST(Defaults, aFilePastTheSizeLimitIsMovedAsideUnread)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("p.json");
    int descriptor = g_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, static_cast<off_t>(maximumStoredFileBytes + 1)), 0);
    close(descriptor);

    Defaults defaults(path);
    EXPECT_FALSE(defaults.has("anything"));
    defaults.setBool("fresh", true);
    defaults.synchronize();

    EXPECT_EQ(readFile(path), "{\"fresh\":true}");
    int asideCount = 0;
    GDir* dir = g_dir_open(folder.path().c_str(), 0, nullptr);
    while (const char* name = g_dir_read_name(dir)) {
        std::string file(name);
        GStatBuf status;
        if (file.rfind("p.json.corrupt-", 0) == 0 && g_stat(folder.file(file).c_str(), &status) == 0) {
            ++asideCount;
            EXPECT_EQ(static_cast<uint64_t>(status.st_size), maximumStoredFileBytes + 1);
        }
    }
    g_dir_close(dir);
    EXPECT_EQ(asideCount, 1);
}

}
