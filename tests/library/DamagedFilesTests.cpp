// Every library store meets the damaged files a crash, a disk or another
// program can leave: binary garbage, a cut write, the wrong shape, absurd
// nesting. Each store starts from its fallback, the damaged bytes are kept
// aside unchanged, and the other files of the profile are not touched.
#include "LibraryTestSupport.h"

#include "browser/DamagedFileNotice.h"
#include "library/BookmarkStore.h"
#include "library/BoostStore.h"
#include "library/DownloadStore.h"
#include "library/HistoryStore.h"
#include "library/LogbookStore.h"
#include "library/NotebookStore.h"
#include "library/PrivacyStats.h"
#include "library/ZapStore.h"

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <fcntl.h>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <functional>
#include <unistd.h>

namespace vantrel {
namespace {

using test::dateAt;
using test::namesStartingWith;

// Builds the store over `folder` and tells whether it started empty.
using StartsEmpty = std::function<bool(const std::string& folder)>;

struct StoreFile {
    const char* name;
    StartsEmpty startsEmpty;
    // The store's own bound: a larger file is moved aside unread.
    uint64_t bound;
};

const std::vector<StoreFile>& storeFiles()
{
    static const std::vector<StoreFile> files {
        { "history.json", [](const std::string& folder) { return HistoryStore({ folder }).entries.get().empty(); }, HistoryStore::maximumFileBytes },
        { "logbook.json", [](const std::string& folder) { return LogbookStore({ folder }).entries.get().empty(); }, LogbookStore::maximumFileBytes },
        { "notebook-keeps.json", [](const std::string& folder) { return NotebookStore({ folder }).keeps.get().empty(); }, NotebookStore::maximumFileBytes },
        { "notebook-notes.json", [](const std::string& folder) { return NotebookStore({ folder }).notes.get().empty(); }, NotebookStore::maximumFileBytes },
        { "zaps.json", [](const std::string& folder) { return ZapStore({ folder }).rules.get().empty(); }, ZapStore::maximumFileBytes },
        { "bookmarks.json", [](const std::string& folder) { return BookmarkStore({ folder }).items.get().empty(); }, BookmarkStore::maximumFileBytes },
        { "downloads.json", [](const std::string& folder) { return DownloadStore({ folder }).items.get().empty(); }, DownloadStore::maximumFileBytes },
        { "boosts.json", [](const std::string& folder) { return BoostStore({ folder }).boosts.get().empty(); }, BoostStore::maximumFileBytes },
        { "privacy-stats.json",
            [](const std::string& folder) {
                PrivacyStats stats({ folder, [] { return dateAt(1767323045); } });
                const auto& data = stats.data.get();
                return data.trackers == 0 && data.cookies == 0 && data.ads == 0 && data.pages == 0 && data.topSites.empty()
                    && data.since == dateAt(1767323045);
            },
            PrivacyStats::maximumFileBytes },
    };
    return files;
}

std::vector<std::pair<const char*, std::string>> damagedContents()
{
    std::string binary;
    for (int byte = 0; byte < 512; ++byte)
        binary.push_back(static_cast<char>((byte * 167 + 13) & 0xFF));
    return {
        { "binary garbage", binary },
        { "a write cut short", "[{\"id\":\"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\",\"title\":\"A" },
        { "the wrong shape", "{\"entries\":[]}" },
        { "absurd nesting", std::string(100000, '[') + std::string(100000, ']') },
        { "only NUL bytes", std::string(64, '\0') },
        // Every field a record may have, each of another kind than it is.
        { "wrongly typed fields", R"([{"id":5,"url":[],"title":{},"date":true,"visitedAt":"hier","createdAt":"x","text":5,"host":[1],)"
                                  R"("pattern":null,"selector":7,"folder":false,"source":1,"path":2,"state":[],"children":"x"}])" },
        { "wrongly typed totals", R"({"trackers":"beaucoup","cookies":[],"ads":{},"pages":true,"since":5,"topSites":"x"})" },
    };
}

TEST(DamagedFiles, everyStoreStartsFromItsFallbackAndKeepsTheDamagedBytesAside)
{
    const std::string intactName = "bookmarks.json";
    const std::string intact = "[{\"id\":\"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\",\"title\":\"Vantrel\","
                               "\"url\":\"https:\\/\\/a.example\\/\",\"folder\":\"Vantrel\",\"source\":\"Vantrel\"}]";
    for (const auto& file : storeFiles()) {
        for (const auto& [kind, contents] : damagedContents()) {
            SCOPED_TRACE(std::string(file.name) + ", " + kind);
            test::TemporaryFolder folder;
            ASSERT_TRUE(writeAtomically(contents, folder.file(file.name)));
            // Another file of the profile, which must stay as it is.
            std::string other = file.name == intactName ? "history.json" : intactName;
            std::string otherContents = other == intactName ? intact : "[]";
            ASSERT_TRUE(writeAtomically(otherContents, folder.file(other)));

            EXPECT_TRUE(file.startsEmpty(folder.path()));

            auto aside = namesStartingWith(folder.path(), std::string(file.name) + ".corrupt-");
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(test::readAfterWrites(folder.file(aside[0])), contents);
            EXPECT_EQ(test::readAfterWrites(folder.file(other)), otherContents);
            EXPECT_TRUE(namesStartingWith(folder.path(), other + ".corrupt-").empty());
        }
    }
}

// Something that is not a file in a store file's place: each store starts
// from its fallback, the thing is moved aside as it is, and the next save
// lands in a fresh file.
TEST(DamagedFiles, aDeviceAPipeOrAFolderInAStoreFilesPlaceIsMovedAsideAndTheStoreStarts)
{
    struct Kind {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const std::vector<Kind> kinds {
        { "a link to an endless device", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); } },
        { "a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); } },
        { "a folder", [](const std::string& path) {
             ASSERT_EQ(g_mkdir(path.c_str(), 0700), 0);
             ASSERT_TRUE(writeAtomically("kept", path + "/inside"));
         } },
    };
    for (const auto& file : storeFiles()) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(file.name) + ", " + kind.name);
            test::TemporaryFolder folder;
            kind.make(folder.file(file.name));

            EXPECT_TRUE(file.startsEmpty(folder.path()));

            auto aside = namesStartingWith(folder.path(), std::string(file.name) + ".corrupt-");
            ASSERT_EQ(aside.size(), 1u);
            if (std::string(kind.name) == "a folder") {
                EXPECT_EQ(readFile(folder.file(aside[0]) + "/inside"), "kept");
            }
            EXPECT_TRUE(writeAtomically("[]", folder.file(file.name)));
        }
    }
}

// A file of `size` bytes that takes no room on the disk.
bool makeSparseFile(const std::string& path, uint64_t size)
{
    int descriptor = g_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (descriptor < 0)
        return false;
    bool made = ftruncate(descriptor, static_cast<off_t>(size)) == 0;
    close(descriptor);
    return made;
}

// Stored records padded with spaces to `size` bytes: a file that decodes,
// so only its size can refuse it.
bool makePaddedFile(const std::string& path, const std::string& records, uint64_t size)
{
    FILE* file = g_fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = fwrite(records.data(), 1, records.size(), file) == records.size();
    std::string spaces(1 << 20, ' ');
    for (uint64_t left = size - records.size(); written && left > 0;) {
        size_t count = static_cast<size_t>(std::min<uint64_t>(left, spaces.size()));
        written = fwrite(spaces.data(), 1, count, file) == count;
        left -= count;
    }
    return fclose(file) == 0 && written;
}

uint64_t fileSize(const std::string& path)
{
    GStatBuf status;
    return g_stat(path.c_str(), &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
}

// A store file past its own bound, even one that would decode, is moved
// aside whole before anything of it is read; the store starts from its
// fallback and its next save lands in a fresh file.
TEST(DamagedFiles, aStoreFilePastItsOwnBoundIsMovedAsideUnreadAndItsRecordsKept)
{
    struct Case {
        const char* name;
        uint64_t bound;
        std::string records;
        // Builds the store, tells how many records it read, and saves it.
        std::function<size_t(const std::string& folder)> loadAndSave;
    };
    HistoryEntry visit { Uuid::random(), test::makeURL("https://a.example/"), "A", dateAt(1767323045) };
    Bookmark bookmark { Uuid::random(), "Vantrel", test::makeURL("https://a.example/"), "Vantrel", "Vantrel" };
    const std::vector<Case> cases {
        { "history.json", HistoryStore::maximumFileBytes, *encodeJSON(std::vector<HistoryEntry> { visit }),
            [](const std::string& folder) {
                HistoryStore store({ folder });
                size_t count = store.entries.get().size();
                store.saveNow();
                return count;
            } },
        { "bookmarks.json", BookmarkStore::maximumFileBytes, *encodeJSON(std::vector<Bookmark> { bookmark }),
            [](const std::string& folder) {
                BookmarkStore store({ folder });
                size_t count = store.items.get().size();
                store.save();
                return count;
            } },
    };
    for (const auto& file : cases) {
        SCOPED_TRACE(file.name);
        test::TemporaryFolder folder;
        std::string path = folder.file(file.name);
        ASSERT_TRUE(makePaddedFile(path, file.records, file.bound + 1));

        EXPECT_EQ(file.loadAndSave(folder.path()), 0u);
        auto aside = namesStartingWith(folder.path(), std::string(file.name) + ".corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        std::string asidePath = folder.file(aside[0]);
        EXPECT_EQ(fileSize(asidePath), file.bound + 1);
        EXPECT_EQ(test::readAfterWrites(path), "[]") << "the next save lands in a fresh file";
        EXPECT_EQ(fileSize(asidePath), file.bound + 1) << "the records kept aside are not touched";
    }
}

// Each store is started twice over a damaged file, as two starts of the
// program would: the first moves the file aside (renamed, never read whole
// nor copied) and says so once; the second finds no damaged file, starts
// from the fallback and says nothing. A file at its store's bound is still
// read.
TEST(DamagedFiles, aDamagedStoreIsMovedAsideOnceAndToldOnceOverTwoStarts)
{
    struct Kind {
        const char* name;
        std::function<bool(const std::string& path, uint64_t bound)> make;
    };
    const std::vector<Kind> kinds {
        { "garbage", [](const std::string& path, uint64_t) { return writeAtomically("\x01\xFEpas du JSON{", path); } },
        { "a pipe", [](const std::string& path, uint64_t) { return mkfifo(path.c_str(), 0600) == 0; } },
        { "past its bound", [](const std::string& path, uint64_t bound) { return makeSparseFile(path, bound + 1); } },
    };
    for (const auto& file : storeFiles()) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(file.name) + ", " + kind.name);
            test::TemporaryFolder folder;
            std::string path = folder.file(file.name);
            DamagedFileReports::takeWaiting();
            ASSERT_TRUE(kind.make(path, file.bound));

            EXPECT_TRUE(file.startsEmpty(folder.path())) << "first start";
            SerialQueue::disk().drain();
            EXPECT_TRUE(file.startsEmpty(folder.path())) << "second start";
            SerialQueue::disk().drain();

            auto aside = namesStartingWith(folder.path(), std::string(file.name) + ".corrupt-");
            ASSERT_EQ(aside.size(), 1u);
            std::string asidePath = folder.file(aside[0]);
            if (std::string(kind.name) == "past its bound") {
                EXPECT_EQ(fileSize(asidePath), file.bound + 1) << "moved whole";
            }
            if (std::string(kind.name) == "a pipe") {
                struct stat info;
                ASSERT_EQ(lstat(asidePath.c_str(), &info), 0);
                EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe itself was moved";
            }
            // Nothing damaged is left in the store's place.
            struct stat info;
            EXPECT_TRUE(lstat(path.c_str(), &info) != 0 || (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= file.bound));

            auto reports = DamagedFileReports::takeWaiting();
            ASSERT_EQ(reports.size(), 1u) << "one notice for one set-aside";
            EXPECT_EQ(reports[0], (DamagedFileReport { path, asidePath }));
            auto toast = damagedFileToast(reports[0]);
            EXPECT_EQ(toast.title, "Fichier endommagé mis de côté");
            EXPECT_EQ(toast.subtitle, "« " + std::string(file.name) + " » était illisible : Vantrel l'a déplacé dans « " + asidePath
                    + " » et repart sans son contenu.");
        }
    }
    // A file at the bound is still read.
    test::TemporaryFolder folder;
    ASSERT_TRUE(makePaddedFile(folder.file("zaps.json"), "[]", ZapStore::maximumFileBytes));
    EXPECT_TRUE(ZapStore({ folder.path() }).rules.get().empty());
    EXPECT_TRUE(namesStartingWith(folder.path(), "zaps.json.corrupt-").empty());
    EXPECT_TRUE(DamagedFileReports::takeWaiting().empty());
}

// A link found in the place of a folder or a file of the program's own is
// said to be a link, not an unreadable file, and where it went.
TEST(DamagedFiles, aLinkSetAsideIsSaidToBeALink)
{
    test::TemporaryFolder folder;
    std::string person = folder.file("Images");
    ASSERT_EQ(::mkdir(person.c_str(), 0755), 0);
    std::string favicons = folder.file("Favicons");
    ASSERT_EQ(::symlink(person.c_str(), favicons.c_str()), 0);
    DamagedFileReports::takeWaiting();
    ensurePrivateDirectory(favicons);
    auto reports = DamagedFileReports::takeWaiting();
    ASSERT_EQ(reports.size(), 1u);
    auto aside = namesStartingWith(folder.path(), "Favicons.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(reports[0], (DamagedFileReport { favicons, folder.file(aside[0]), DamagedFileReport::Found::link }));
    auto toast = damagedFileToast(reports[0]);
    EXPECT_EQ(toast.title, "Lien mis de côté");
    EXPECT_EQ(toast.subtitle, "« Favicons » était un lien symbolique : Vantrel ne l'a pas suivi, l'a déplacé dans « " + folder.file(aside[0])
            + " » et repart sans son contenu, sans rien changer à ce qu'il désignait.");
    // One that could not be moved is said to be a link kept in place.
    auto kept = damagedFileToast({ favicons, std::nullopt, DamagedFileReport::Found::link });
    EXPECT_EQ(kept.title, "Lien laissé en place");
    EXPECT_NE(kept.subtitle->find("« Favicons » est un lien symbolique et n'a pas pu être déplacé : Vantrel ne le suit pas"), std::string::npos);
}

}
}
