/*
 * Unpacks zip archives into a folder inside a temporary parent, then checks what lands on disk,
 * what is refused and with which error. The archives are built with makeZip, taken out of the
 * fixture package or made of bytes that are no zip. An empty result means success; code 6 marks an
 * archive judged dangerous or over a limit, code 2 one that cannot be read or laid out. The target
 * folder outlives a single unpack, so a test that needs a clean one removes it first.
 */
#include "ExtensionTestSupport.h"
#include "TestSupport.h"

#include "extensions/CrxPackage.h"
#include "extensions/ExtensionArchive.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vantrel {
namespace {

using namespace test;

using Kind = ZipEntry::Kind;

class ExtensionArchiveTest : public ::testing::Test {
protected:
    // The folder unpacked into, inside a parent whose other contents show
    // whether anything landed beside it.
    std::string target() const { return joinPath(parent.path(), "target"); }

    std::optional<Error> unpack(const std::string& zip, ExtensionArchiveLimits limits = {})
    {
        // Made here when it is missing, so a test may delete the folder between two archives. What
        // an earlier unpack left in it is not cleared.
        ensureDirectory(target());
        return unpackExtensionArchive(zip, target(), limits);
    }

    TemporaryFolder parent;
};

TEST_F(ExtensionArchiveTest, writesTheFilesAndFoldersOfARealPackage)
{
    auto zip = crxToZip(readBytes(fixturePath("hello-extension.crx")));
    ASSERT_TRUE(zip);
    EXPECT_EQ(unpack(zip.value()), std::nullopt);
    EXPECT_EQ(treeOf(target()), (std::vector<std::string> { "_locales", "_locales/en", "_locales/en/messages.json", "_locales/fr",
                                    "_locales/fr/messages.json", "background.js", "content.js", "manifest.json" }));
    EXPECT_EQ(readBytes(joinPath(target(), "manifest.json")), readBytes(fixturePath("hello-extension/manifest.json")));
    // The program's own files: the user's alone.
    EXPECT_EQ(fileMode(joinPath(target(), "manifest.json")), 0600);
    EXPECT_EQ(fileMode(joinPath(target(), "_locales")), 0700);
}

TEST_F(ExtensionArchiveTest, refusesEntriesThatLeaveTheFolderOrAreNotPlainFiles)
{
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        int code;
    };
    // "scripts/../../evil.js" enters scripts, comes back to target and then climbs to its parent,
    // so it would land beside target; the link "../../outside", read from scripts, leads to the
    // same place. The last case stays inside but cannot be laid out: "a" is a plain file when
    // "a/b.js" needs it to be a folder, hence code 2 and not 6.
    const Case cases[] = {
        { "a name climbing out", { { "../evil.js", "x" } }, 6 },
        { "a name climbing out further down", { { "scripts/../../evil.js", "x" } }, 6 },
        { "a name that is only ..", { { "..", "", Kind::folder } }, 6 },
        { "an absolute name", { { "/tmp/vantrel-evil.js", "x" } }, 6 },
        { "a link to an absolute path", { { "passwd", "", Kind::link, "/etc/passwd" } }, 6 },
        { "a link climbing out", { { "scripts/up", "", Kind::link, "../../outside" } }, 6 },
        { "a character device", { { "null", "", Kind::device } }, 6 },
        { "a file where a folder is needed", { { "a", "x" }, { "a/b.js", "y" } }, 2 },
    };
    for (const auto& example : cases) {
        removeRecursively(target());
        auto entries = minimalExtensionEntries();
        entries.insert(entries.end(), example.entries.begin(), example.entries.end());
        auto failure = unpack(makeZip(entries));
        ASSERT_TRUE(failure) << example.what;
        EXPECT_EQ(failure->code, example.code) << example.what;
        // Nothing lands beside the folder, and nothing is a link.
        EXPECT_EQ(folderNames(parent.path()), std::vector<std::string> { "target" }) << example.what;
        EXPECT_FALSE(fileExists("/tmp/vantrel-evil.js")) << example.what;
    }
}

TEST_F(ExtensionArchiveTest, leavesOutLinksThatStayInsideAndWritesOnlyPlainFiles)
{
    auto entries = minimalExtensionEntries();
    // Both links resolve inside the folder: "scripts/../scripts/main.js" is scripts/main.js. They
    // are dropped without an error, so the tree below holds neither alias.js nor top.js.
    entries.push_back({ "scripts/alias.js", "", Kind::link, "main.js" });
    entries.push_back({ "top.js", "", Kind::link, "scripts/../scripts/main.js" });
    // The zip reader gives a pipe's entry as an empty plain file.
    entries.push_back({ "pipe", "", Kind::fifo });
    EXPECT_EQ(unpack(makeZip(entries)), std::nullopt);
    EXPECT_EQ(treeOf(target()), (std::vector<std::string> { "manifest.json", "pipe", "scripts", "scripts/main.js" }));
    struct stat info;
    // lstat looks at the entry itself; stat would follow a link and could report a plain file.
    ASSERT_EQ(lstat(joinPath(target(), "pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

TEST_F(ExtensionArchiveTest, refusesAnArchiveThatUnpacksToMoreThanTheLimit)
{
    auto entries = minimalExtensionEntries();
    entries.push_back({ "big.bin", std::string(5000, 'b') });
    entries.push_back({ "big2.bin", std::string(5000, 'b') });
    // The two big files make 10000 bytes together while each stays under 8000, so the limit has to
    // count the total and not single files.
    auto failure = unpack(makeZip(entries), ExtensionArchiveLimits { 8000 });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 6);
    EXPECT_EQ(failure->message, "Archive d'extension dangereuse : refusée.");
    EXPECT_EQ(unpack(makeZip(entries), ExtensionArchiveLimits { 20000 }), std::nullopt);
}

TEST_F(ExtensionArchiveTest, refusesAnArchiveOfMoreEntriesThanTheLimit)
{
    // Empty files cost no bytes: only the count of entries stops them.
    auto entries = minimalExtensionEntries();
    for (int index = 0; index < 40; ++index)
        entries.push_back({ "empty/" + std::to_string(index) + ".txt", "" });
    ExtensionArchiveLimits limits;
    // One below the number of entries is refused and the exact number is accepted, so the limit is
    // inclusive. The folder "empty" has no entry of its own and does not count.
    limits.maximumEntries = entries.size() - 1;
    auto failure = unpack(makeZip(entries), limits);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 6);
    removeRecursively(target());
    limits.maximumEntries = entries.size();
    EXPECT_EQ(unpack(makeZip(entries), limits), std::nullopt);
    // An extension's own limit is far above any real package, far below a
    // folder of millions of files.
    EXPECT_LE(ExtensionArchiveLimits {}.maximumEntries, 100'000u);
}

TEST_F(ExtensionArchiveTest, refusesWhatIsNotAZipArchive)
{
    // The space after \x04 ends that escape, which would otherwise take in any hex digits that
    // follow. The zeros are made by count because a literal would end at the first one.
    const std::string unreadable[] = {
        "PK",
        "PK\x03\x04 and then nothing that makes sense",
        std::string(200, '\0'),
    };
    for (const auto& bytes : unreadable) {
        removeRecursively(target());
        auto failure = unpack(bytes);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, 2);
        EXPECT_EQ(failure->message, "Archive d'extension illisible.");
    }
    // A stored entry whose bytes were changed fails its checksum.
    std::string zip = makeZip(minimalExtensionEntries());
    // The text can be found only while makeZip stores this entry uncompressed. Changing one letter
    // keeps the sizes right, so the checksum is what is left to catch it.
    size_t at = zip.find("console.log");
    ASSERT_NE(at, std::string::npos);
    zip[at] = 'C';
    removeRecursively(target());
    auto failure = unpack(zip);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 2);
}

}
}
