/*
 * Checks a preference store that keeps typed values in memory and saves them to a JSON file.
 * Several tests write through one `Defaults`, call `synchronize`, then open a second one on the
 * same path, so what they compare has been through the disk. Others plant a damaged, oversized or
 * unreadable file and expect it to be kept under a `.corrupt-` name, leaving the usual path free
 * for the next save. Saving is deferred to a later turn of the main loop unless `synchronize`
 * forces it.
 */
#include "TestSupport.h"
#include "TestWaits.h"

#include "platform/Defaults.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

TEST(Defaults, typedValuesSurviveAReload)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("Vantrel/preferences.json");
    Date when = *parseIso8601("2026-01-02T03:04:05Z");
    {
        // The inner scope destroys the first store before the second opens the file, so no value
        // can come from memory.
        Defaults defaults(path);
        defaults.setBool("flag", true);
        defaults.setInteger("count", 42);
        defaults.setDouble("ratio", 0.16);
        defaults.setString("name", "Zoé");
        defaults.setStringArray("pins", { "library", "split" });
        // The length is given because the data starts with a zero byte; built from the literal
        // alone, the string would be empty.
        defaults.setData("blob", std::string("\x00\x01\xff", 3));
        defaults.setDate("when", when);
        defaults.setDoubleDictionary("siteZoom", { { "example.com", 1.25 } });
        defaults.setStringDictionary("names", { { "a1", "Zoé" }, { "b2", "" } });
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
    EXPECT_EQ(reloaded.stringDictionary("names"), (std::map<std::string, std::string> { { "a1", "Zoé" }, { "b2", "" } }));
}

// `setObject` takes raw JSON, which lets the test store shapes `setStringDictionary` has no way to
// make. One number among the values is enough to refuse the whole dictionary, while an empty
// object is still a dictionary and differs from an absent key.
TEST(Defaults, aStringDictionaryWithAnyOtherValueReadsAsNone)
{
    test::TemporaryFolder folder;
    Defaults defaults(folder.file("p.json"));
    defaults.setObject("mixed", nlohmann::json { { "a", "text" }, { "b", 2 } });
    defaults.setObject("list", nlohmann::json::array({ "a" }));
    defaults.setObject("empty", nlohmann::json::object());
    EXPECT_FALSE(defaults.stringDictionary("mixed"));
    EXPECT_FALSE(defaults.stringDictionary("list"));
    EXPECT_FALSE(defaults.stringDictionary("absent"));
    EXPECT_EQ(defaults.stringDictionary("empty"), (std::map<std::string, std::string> {}));
}

TEST(Defaults, accessorsConvertLikeTheMac)
{
    test::TemporaryFolder folder;
    Defaults defaults(folder.file("p.json"));
    defaults.setString("text", "300");
    defaults.setDouble("fraction", 2.9);
    defaults.setBool("yes", true);
    // A string is not parsed as a number: `300` reads as true but as 0. A fraction loses its
    // decimals instead of being rounded, so 2.9 gives 2, and true counts as 1.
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
    // These two accessors do not convert: a value of another type reads as none.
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
    // Emptying the store leaves a file with an empty object; the file itself is not removed.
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
    // The loop has to turn before the queue is drained: the turn hands the write over, and
    // draining waits for it to reach the disk. The last of the 50 values, 49, is then in the file.
    ASSERT_TRUE(test::runPast(0.01));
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
        // `rfind` with position 0 can match only at the start, so this is a prefix test.
        if (file.rfind("p.json.corrupt-", 0) == 0) {
            ++asideCount;
            EXPECT_EQ(readFile(folder.file(file)), "{ not json");
        }
    }
    g_dir_close(dir);
    EXPECT_EQ(asideCount, 1);
}


namespace {

// Gives `[[]]` for a depth of 2: that many arrays, each inside the one before, the innermost
// empty.
std::string nestedArrays(int depth)
{
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

// Counts by name alone and opens nothing, so a pipe or a link to a device set aside is counted
// without being read.
int copiesSetAside(const test::TemporaryFolder& folder, const std::string& name)
{
    int count = 0;
    GDir* dir = g_dir_open(folder.path().c_str(), 0, nullptr);
    while (const char* entry = g_dir_read_name(dir)) {
        if (std::string(entry).rfind(name + ".corrupt-", 0) == 0)
            ++count;
    }
    g_dir_close(dir);
    return count;
}

}

// A preference nests a few levels at most; a file nesting deeper was not
// written by the program, and writing it back would overflow the stack.
TEST(Defaults, aFileNestedPastTheLimitIsSetAsideAndTheNextWriteWorks)
{
    // The object around the arrays counts as a level too: 99 arrays make 100 levels and load, 100
    // make 101 and do not.
    struct Case {
        int depth;
        bool loads;
    };
    const Case cases[] { { 1, true }, { 99, true }, { 100, false }, { 200000, false } };
    for (const auto& testCase : cases) {
        test::TemporaryFolder folder;
        std::string path = folder.file("p.json");
        std::string text = "{\"kept\":true,\"deep\":" + nestedArrays(testCase.depth) + "}";
        writeAtomically(text, path);

        Defaults defaults(path);
        EXPECT_EQ(defaults.boolForKey("kept"), testCase.loads) << testCase.depth;
        EXPECT_EQ(copiesSetAside(folder, "p.json"), testCase.loads ? 0 : 1) << testCase.depth;
        defaults.setBool("fresh", true);
        defaults.synchronize();

        // The reload shows what the save kept: after an accepted file `deep` is still beside
        // `fresh`, after a refused one it is gone.
        Defaults reloaded(path);
        EXPECT_TRUE(reloaded.boolForKey("fresh")) << testCase.depth;
        EXPECT_EQ(reloaded.has("deep"), testCase.loads) << testCase.depth;
    }
}

TEST(Defaults, aValueNestedPastTheLimitIsNotStored)
{
    test::TemporaryFolder folder;
    Defaults defaults(folder.file("p.json"));
    defaults.setObject("shallow", nlohmann::json::parse(nestedArrays(99)));
    // Stored under a key, 100 arrays make 101 levels, so the value is not saved. Had it been, the
    // next load would have set the whole file aside.
    defaults.setObject("deep", nlohmann::json::parse(nestedArrays(100)));
    defaults.synchronize();

    Defaults reloaded(folder.file("p.json"));
    EXPECT_TRUE(reloaded.has("shallow"));
    EXPECT_FALSE(reloaded.has("deep"));
    EXPECT_EQ(copiesSetAside(folder, "p.json"), 0);
}

// Texts far longer than any preference are left out; the other keys load
// and the file is kept aside as it was.
TEST(Defaults, aKeyHoldingAbsurdlyLongTextIsLeftOut)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("p.json");
    // 65,537 bytes is one past the longest text kept, 65,536.
    std::string longText(64 * 1024 + 1, 'a');
    std::string longest(64 * 1024, 'b');
    // The long text stands in three places: as a value, inside a list, and as a key. In the list,
    // the short `x` beside it is lost as well, since the entry goes as a whole.
    writeAtomically("{\"userName\":\"" + longText + "\",\"list\":[\"x\",\"" + longText + "\"],\"" + longText + "\":1,"
        "\"homeURL\":\"" + longest + "\",\"count\":3}", path);

    Defaults defaults(path);
    EXPECT_FALSE(defaults.has("userName"));
    EXPECT_FALSE(defaults.has("list"));
    EXPECT_FALSE(defaults.has(longText));
    EXPECT_EQ(defaults.string("homeURL"), longest);
    EXPECT_EQ(defaults.integerForKey("count"), 3);
    EXPECT_EQ(copiesSetAside(folder, "p.json"), 1);

    // The setter holds to the same limit as the load.
    defaults.setString("userName", longText);
    EXPECT_FALSE(defaults.has("userName"));
}

TEST(Defaults, anUnreadableFileIsMovedAsideAndTheNextWriteLands)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("p.json");
    writeAtomically("{\"kept\":true}", path);
    ::chmod(path.c_str(), 0);
    {
        // The guard covers both the load and the save, and ends before the reload.
        test::FilePermissionsApply permissions;
        Defaults defaults(path);
        EXPECT_FALSE(defaults.has("kept"));
        defaults.setBool("fresh", true);
        defaults.synchronize();
    }
    Defaults reloaded(path);
    EXPECT_TRUE(reloaded.boolForKey("fresh"));
    EXPECT_EQ(copiesSetAside(folder, "p.json"), 1);
}

TEST(Defaults, theFileAndItsFolderAreTheUsersAlone)
{
    test::TemporaryFolder folder;
    // Neither `config` nor `Vantrel` exists yet, so the store has to create them on the way to the
    // file.
    std::string path = folder.file("config/Vantrel/preferences.json");
    Defaults defaults(path);
    defaults.setBool("flag", true);
    defaults.synchronize();
    EXPECT_EQ(test::fileMode(path), 0600);
    EXPECT_EQ(test::fileMode(folder.file("config/Vantrel")), 0700);
}

TEST(Defaults, aFilePastTheSizeLimitIsMovedAsideUnread)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("p.json");
    int descriptor = g_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(descriptor, 0);
    // Extending with `ftruncate` gives the file its size without writing that many bytes.
    ASSERT_EQ(ftruncate(descriptor, static_cast<off_t>(Defaults::maximumFileBytes + 1)), 0);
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
            // The size, still one past the limit, shows that the file was set aside whole and not
            // cut.
            EXPECT_EQ(static_cast<uint64_t>(status.st_size), Defaults::maximumFileBytes + 1);
        }
    }
    g_dir_close(dir);
    EXPECT_EQ(asideCount, 1);
}

TEST(Defaults, aDeviceOrAPipeInThePreferencesPlaceIsMovedAsideAndTheNextWriteLands)
{
    // Both would stall a plain read: `/dev/zero` has no end, and opening a pipe for reading waits
    // for a writer. What is moved is the name in the folder, not the device.
    for (bool device : { true, false }) {
        test::TemporaryFolder folder;
        std::string path = folder.file("p.json");
        if (device)
            ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        else
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        {
            Defaults defaults(path);
            EXPECT_FALSE(defaults.has("anything")) << device;
            defaults.setBool("fresh", true);
            defaults.synchronize();
        }
        EXPECT_EQ(readFile(path), "{\"fresh\":true}") << device;
        EXPECT_EQ(copiesSetAside(folder, "p.json"), 1) << device;
    }
}

}
