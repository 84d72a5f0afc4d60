/*
 * Builds small tar archives in memory and extracts them to check which symbolic links the
 * extractor keeps and which archives it refuses as unsafe. A table of link arrangements goes
 * through `tarOf` into bytes, then through `extractArchiveBytes` into a temporary folder under the
 * rules of `keptLinks`. A refused archive is checked by its failure alone; an accepted one is
 * walked on disk, where each link must resolve to the folder or below it.
 */
#include "TestSupport.h"

#include "platform/ArchiveExtractor.h"
#include "platform/FileSystem.h"
#include "platform/PathContainment.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <glib.h>

#include <functional>

namespace vantrel {

namespace {

// `type` decides how `text` is used: a regular file writes it as data, a link as its target, and a
// folder leaves it out.
struct Entry {
    std::string name;
    // A file's content, or a link's target.
    std::string text;
    mode_t type { AE_IFREG };
};

// A plain tar archive of the entries, in their order.
std::string tarOf(const std::vector<Entry>& entries)
{
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    // The archive has to fit this 1 MiB buffer, as the memory writer fills it without growing it.
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
    for (const auto& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, item.type == AE_IFDIR ? 0755 : 0644);
        if (item.type == AE_IFLNK)
            archive_entry_set_symlink(entry, item.text.c_str());
        // The header carries the size, so it is set before the header is written; a link has no
        // data and takes 0.
        archive_entry_set_size(entry, item.type == AE_IFREG ? static_cast<la_int64_t>(item.text.size()) : 0);
        archive_write_header(writer, entry);
        if (item.type == AE_IFREG)
            archive_write_data(writer, item.text.data(), item.text.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and brings `used` to its final value, so the string is
    // cut only afterwards.
    archive_write_close(writer);
    archive_write_free(writer);
    return std::string(buffer.data(), used);
}

Entry link(std::string name, std::string target)
{
    return Entry { std::move(name), std::move(target), AE_IFLNK };
}

Entry file(std::string name, std::string content = "x")
{
    return Entry { std::move(name), std::move(content), AE_IFREG };
}

// The limits sit far above the cases, which have at most three short entries, so a refusal comes
// from the links and not from size or count.
ArchiveRules keptLinks()
{
    ArchiveRules rules;
    rules.format = ArchiveRules::Format::tar;
    rules.maximumBytes = 1 << 20;
    rules.maximumEntries = 100;
    rules.links = ArchiveRules::Links::inwardKept;
    rules.permissions = ArchiveRules::Permissions::fromArchive;
    rules.repeatedNames = ArchiveRules::RepeatedNames::replaced;
    return rules;
}

// Every link under `folder` leads to the folder or inside it on the disk.
void expectEveryLinkInside(const std::string& root, const std::string& folder)
{
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    ASSERT_TRUE(dir) << folder;
    while (const char* name = g_dir_read_name(dir)) {
        std::string path = joinPath(folder, name);
        // Links are tested first because the folder test follows them: `self`, which leads to `.`,
        // would otherwise be walked into again and again.
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
            std::string real = canonicalPath(path);
            // `isStrictDescendant` is false for the root itself, so a link to `.` needs the
            // separate comparison.
            EXPECT_TRUE(real == canonicalPath(root) || isStrictDescendant(root, path)) << path << " → " << real;
        } else if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
            expectEveryLinkInside(root, path);
        }
    }
    g_dir_close(dir);
}

}

// A link's target read as text alone can stay inside and still lead out
// through another link: each is followed through the others, in whatever
// order the archive gives them.
TEST(ArchiveExtractor, keptLinksAreFollowedThroughTheLinksOfTheArchive)
{
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        bool extracted;
    };
    // With `d` leading to `.`, the target `d/..` reads as the folder itself, but on disk it steps
    // from the folder to its parent. `docs/../doc/a` goes the other way: through `docs` it becomes
    // `share/doc/../doc/a`, which stays inside.
    const Case cases[] = {
        { "a link to the folder, then one climbing through it", { link("d", "."), link("e", "d/..") }, false },
        { "the climbing link first", { link("e", "d/.."), link("d", ".") }, false },
        { "a climb from a folder through a link to it", { file("lib/a.so.1"), link("lib/up", ".."), link("lib/out", "up/..") }, false },
        { "a link from a folder through a link to the top", { link("lib/out", "../top/.."), link("top", ".") }, false },
        { "two links leading to each other", { link("a", "b"), link("b", "a") }, false },
        { "a link through itself", { link("a", "a/x") }, false },
        { "a chain of library names", { file("lib/libx.so.1.2", "elf"), link("lib/libx.so.1", "libx.so.1.2"), link("lib/libx.so", "libx.so.1") }, true },
        { "the chain in the other order", { link("lib/libx.so", "libx.so.1"), link("lib/libx.so.1", "libx.so.1.2"), file("lib/libx.so.1.2", "elf") }, true },
        { "a link to a folder, then through it and back", { file("share/doc/a"), link("docs", "share/doc"), link("first", "docs/../doc/a") }, true },
        { "a link to the folder itself", { file("bin/tool"), link("self", "."), link("tool", "self/bin/tool") }, true },
        { "a replaced link no longer leads", { link("d", "."), file("d"), link("e", "d/..") }, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        test::TemporaryFolder folder;
        std::string target = ensureDirectory(folder.file("install"));
        auto failure = extractArchiveBytes(tarOf(test.entries), target, keptLinks());
        if (!test.extracted) {
            EXPECT_EQ(failure, ArchiveFailure::unsafeEntry);
            continue;
        }
        ASSERT_EQ(failure, std::nullopt);
        expectEveryLinkInside(target, target);
    }

    // A kept chain reads through to its file.
    test::TemporaryFolder folder;
    std::string target = ensureDirectory(folder.file("install"));
    // Index 6 is the chain of library names, so a case put before it in the table shifts this
    // choice.
    ASSERT_EQ(extractArchiveBytes(tarOf(cases[6].entries), target, keptLinks()), std::nullopt);
    EXPECT_EQ(readFile(joinPath(target, "lib/libx.so")), std::optional<std::string>("elf"));
}

}
