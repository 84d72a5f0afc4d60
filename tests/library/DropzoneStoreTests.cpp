/*
 * Runs DropzoneStore on real files: what is dropped is kept in a session folder, listed newest
 * first, exported as Markdown, and cleaned up at quit or by a later start. The fixture builds the
 * store on first use with a fixed clock, UTC and a replaceable answer for free disk space, and
 * gathers the messages the store emits. Dropped files are copied on another thread, so tests call
 * addFile() and then wait for pendingCopyCount() to reach zero before they look at items or files.
 * OtherRun adds a second process that holds a folder lock.
 */
#include "LibraryTestSupport.h"
#include "TestWaits.h"

#include "library/DropzoneStore.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel {
namespace {

// Another run of the program holding its session folder: a child process
// that locks the folder as a run does and waits until it is killed.
class OtherRun {
public:
    // Returns once the child has reported over the pipe, so the lock has been taken or refused
    // before a test goes on. If the pipe or the fork fails, holding() stays false.
    explicit OtherRun(const std::string& sessionFolder)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only plain system calls between fork and the end.
            int lock = ::open(sessionFolder.c_str(), O_RDONLY | O_DIRECTORY);
            // The lock call waits if someone else holds the folder. The descriptor is left open on
            // purpose: the lock lasts as long as it does, which is until the child dies.
            char sign = lock >= 0 && ::flock(lock, LOCK_EX) == 0 ? 'y' : 'n';
            if (::write(ready[1], &sign, 1) != 1)
                ::_exit(1);
            // pause() returns after a handled signal, hence the loop. The child must never get
            // back into the test code, where it would run the remaining tests a second time.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        // The parent has just closed its own writing end, so if the child dies without a word the
        // read below meets the end of the pipe instead of waiting forever.
        char sign = 'n';
        m_holding = m_pid > 0 && ::read(ready[0], &sign, 1) == 1 && sign == 'y';
        ::close(ready[0]);
    }
    ~OtherRun() { kill(); }

    bool holding() const { return m_holding; }

    // As kill -9: no quit step runs.
    void kill()
    {
        // Makes a second call do nothing, which the destructor relies on after a test has called
        // kill(). It also matters for a failed fork: signalling process -1 would reach every
        // process this user may signal.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        // The child has been waited for, so its lock is gone and the system may give its number to
        // another process.
        m_pid = -1;
    }

private:
    pid_t m_pid { -1 };
    bool m_holding { false };
};

using test::dateAt;
using test::makeURL;

class DropzoneStoreTest : public testing::Test {
protected:
    // The free space answer is handed over when the store is built, so a test that changes it must
    // set it and reset m_store before calling this again. Listening to the messages starts here
    // too, so none from a later drop is missed.
    DropzoneStore& store()
    {
        if (!m_store) {
            m_store = std::make_unique<DropzoneStore>(DropzoneStore::Dependencies { folder.file("Dropzone"), [this] { return clock; }, "UTC", freeSpace, 0 });
            m_store->problem.connect([this](const std::string& message) { problems.push_back(message); });
        }
        return *m_store;
    }

    // A file outside the shelf, in its own subfolder of the test folder.
    Url sourceFile(const std::string& subfolder, const std::string& name, const std::string& contents) const
    {
        // Separate subfolders let two sources carry the same name.
        std::string path = joinPath(ensureDirectory(folder.file(subfolder)), name);
        EXPECT_TRUE(writeAtomically(contents, path));
        return *Url::fromFilePath(path);
    }

    // The names come in byte order and include hidden ones, which lets tests compare whole lists
    // and see a copy still under way.
    std::vector<std::string> sessionFiles() { return test::namesStartingWith(store().sessionDir()); }

    // Drops a file and waits until its copy has ended.
    bool dropFile(const Url& url)
    {
        // A refused drop returns false at once; an accepted one has merely started, so the wait
        // belongs to it.
        return store().addFile(url) && test::runUntil([this] { return store().pendingCopyCount() == 0; });
    }

    // A file of `size` bytes that takes no room until it is copied.
    Url sparseFile(const std::string& name, uint64_t size) const
    {
        std::string path = joinPath(ensureDirectory(folder.file("large")), name);
        int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(descriptor, 0);
        // Sets the length without writing any data; reading the file gives zero bytes.
        EXPECT_EQ(::ftruncate(descriptor, static_cast<off_t>(size)), 0);
        ::close(descriptor);
        return *Url::fromFilePath(path);
    }

    // What the store said about refused or failed drops.
    std::vector<std::string> problems;

    // An item without a file gives an empty path, so a comparison fails rather than reading an
    // empty optional.
    static std::string itemPath(const DropItem& item) { return item.filePath().value_or(""); }

    test::TemporaryFolder folder;
    // 2 January 2026, 03:04:05 UTC. It stands still unless a test moves it, so image names with
    // these seconds and the export folder's 03h04 can be compared exactly.
    Date clock { dateAt(1767323045) };
    // Asked on the copy thread; empty for the file system's answer.
    std::function<std::optional<uint64_t>(const std::string&)> freeSpace;
    // Declared last and therefore destroyed first, while the clock and the message list its
    // callbacks use still exist.
    std::unique_ptr<DropzoneStore> m_store;
};

TEST_F(DropzoneStoreTest, theSessionFolderIsNamedAfterANewUpperCaseUUID)
{
    char* name = g_path_get_basename(store().sessionDir().c_str());
    auto uuid = Uuid::parse(name);
    ASSERT_TRUE(uuid);
    // Writing the parsed value out again and comparing it with the name checks the spelling, not
    // just that it can be read.
    EXPECT_EQ(uuid->text(), name);
    // GLib allocated the base name for the caller, who has to free it.
    g_free(name);
    EXPECT_TRUE(directoryExists(store().sessionDir()));
}

// The name is made of the number of items plus one and the clock's seconds. With the first image
// removed the count is 0 again, so the second one also asks for image-1-1767323045.png and gets "
// 2" before the extension.
TEST_F(DropzoneStoreTest, imagesAreNumberedAndNeverReplaceAnEarlierOne)
{
    ASSERT_TRUE(store().addImage("first", "png"));
    // Takes the item off the list but leaves its file, which is what makes the name clash below
    // possible.
    store().remove(store().items.get()[0].id);
    // Same count, same second: the name is taken.
    ASSERT_TRUE(store().addImage("second", "png"));

    // A space sorts before a dot, so the numbered file comes first.
    EXPECT_EQ(sessionFiles(), (std::vector<std::string> { "image-1-1767323045 2.png", "image-1-1767323045.png" }));
    EXPECT_EQ(readFile(joinPath(store().sessionDir(), "image-1-1767323045.png")), "first");
    ASSERT_EQ(store().items.get().size(), 1u);
    const auto& item = store().items.get()[0];
    ASSERT_TRUE(std::holds_alternative<DropItem::Image>(item.kind));
    EXPECT_EQ(readFile(itemPath(item)), "second");
    EXPECT_EQ(item.date, clock);
}

// The extension becomes part of a file name, so an empty one or one with a dot or a slash is
// refused before an item or a file is made.
TEST_F(DropzoneStoreTest, anImageExtensionThatIsNotPlainAddsNothing)
{
    for (const char* extension : { "", "../png", "p/ng", ".png" }) {
        SCOPED_TRACE(extension);
        EXPECT_FALSE(store().addImage("data", extension));
    }
    EXPECT_TRUE(store().items.get().empty());
    EXPECT_TRUE(sessionFiles().empty());
}

// The letter case of the extension does not matter, and a name without one counts as a plain file.
TEST_F(DropzoneStoreTest, aDroppedFileIsAnImageOrAFileByItsExtension)
{
    struct Case {
        const char* name;
        bool image;
    };
    for (auto test : { Case { "photo.jpg", true }, Case { "photo.PNG", true }, Case { "notes.txt", false }, Case { "LISEZMOI", false } }) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(dropFile(sourceFile("source", test.name, "contenu")));
        // The newest item is at the front, so index 0 is the file dropped in this round.
        const auto& item = store().items.get()[0];
        EXPECT_EQ(std::holds_alternative<DropItem::Image>(item.kind), test.image);
        EXPECT_EQ(std::holds_alternative<DropItem::File>(item.kind), !test.image);
        EXPECT_EQ(itemPath(item), joinPath(store().sessionDir(), test.name));
        EXPECT_EQ(readFile(itemPath(item)), "contenu");
    }
    EXPECT_EQ(store().items.get().size(), 4u);
}

TEST_F(DropzoneStoreTest, twoFilesWithTheSameNameKeepTheirOwnCopies)
{
    ASSERT_TRUE(dropFile(sourceFile("one", "rapport.pdf", "premier")));
    ASSERT_TRUE(dropFile(sourceFile("two", "rapport.pdf", "second")));

    const auto& items = store().items.get();
    ASSERT_EQ(items.size(), 2u);
    // The older drop is at index 1 and keeps the plain name; the newer one was stored as "rapport
    // 2.pdf".
    EXPECT_EQ(readFile(itemPath(items[1])), "premier");
    EXPECT_EQ(readFile(itemPath(items[0])), "second");
    EXPECT_EQ(sessionFiles(), (std::vector<std::string> { "rapport 2.pdf", "rapport.pdf" }));
}

// A file that already lies in the session folder is not copied again: the second item points to
// the same file, and the folder still holds one.
TEST_F(DropzoneStoreTest, aShelfFileDroppedBackOntoTheShelfIsSharedNotLost)
{
    ASSERT_TRUE(dropFile(sourceFile("source", "carte.png", "pixels")));
    // Taken by value, because the next drop changes the list.
    auto shelved = store().items.get()[0];

    ASSERT_TRUE(dropFile(*Url::fromFilePath(itemPath(shelved))));

    const auto& items = store().items.get();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, shelved.kind);
    EXPECT_EQ(readFile(itemPath(shelved)), "pixels");
    EXPECT_EQ(sessionFiles(), std::vector<std::string> { "carte.png" });
}

// A missing file, a folder and a web address are each refused by the return value of addFile(),
// before any copy starts.
TEST_F(DropzoneStoreTest, onlyExistingLocalFilesCanBeDropped)
{
    ensureDirectory(folder.file("dossier"));
    EXPECT_FALSE(store().addFile(*Url::fromFilePath(folder.file("absent.txt"))));
    EXPECT_FALSE(store().addFile(*Url::fromFilePath(folder.file("dossier"))));
    EXPECT_FALSE(store().addFile(makeURL("https://site.test/fichier.txt")));
    EXPECT_TRUE(store().items.get().empty());
}

TEST_F(DropzoneStoreTest, removingKeepsTheFileAndClearingEmptiesTheSessionFolder)
{
    ASSERT_TRUE(store().addImage("a", "png"));
    store().add(DropItem::Text { "texte" });
    // The text was added last and sits at index 0, so index 1 is the image, the one item here with
    // a file.
    store().remove(store().items.get()[1].id);
    EXPECT_EQ(sessionFiles().size(), 1u);

    store().clear();
    EXPECT_TRUE(store().items.get().empty());
    // Clearing removes the files but keeps the folder for further drops; removeSessionFolder()
    // below takes the folder away as well.
    EXPECT_TRUE(directoryExists(store().sessionDir()));
    EXPECT_TRUE(sessionFiles().empty());

    store().removeSessionFolder();
    EXPECT_FALSE(directoryExists(store().sessionDir()));
}

// At start a store removes the folders in the Dropzone that are named after a UUID and that nobody
// holds locked. The one of the killed process and the one never locked go, the live one stays, and
// "Mes images" stays because its name is not a UUID.
TEST_F(DropzoneStoreTest, theFoldersOfKilledRunsAreRemovedAtStartAndThoseOfLiveRunsKept)
{
    std::string dropzone = ensureDirectory(folder.file("Dropzone"));
    auto runFolder = [&](const std::string& name) {
        std::string path = ensureDirectory(joinPath(dropzone, name));
        EXPECT_TRUE(writeAtomically("image", joinPath(path, "image-1-1767323045.png")));
        return path;
    };
    std::string live = runFolder("11111111-1111-4111-8111-111111111111");
    std::string killed = runFolder("22222222-2222-4222-8222-222222222222");
    std::string neverLocked = runFolder("33333333-3333-4333-8333-333333333333");
    std::string usersOwn = runFolder("Mes images");
    OtherRun liveRun(live);
    OtherRun killedRun(killed);
    ASSERT_TRUE(liveRun.holding());
    ASSERT_TRUE(killedRun.holding());
    // The folder stays on disk after the kill, but the system releases the lock together with the
    // process.
    killedRun.kill();
    // A run of this process, still going.
    DropzoneStore running({ dropzone, [this] { return clock; }, "UTC" });

    // Such a lock belongs to the open descriptor and not to the process, so this start finds the
    // folder of the store above held although both live in one process.
    DropzoneStore started({ dropzone, [this] { return clock; }, "UTC" });
    EXPECT_FALSE(directoryExists(killed));
    EXPECT_FALSE(directoryExists(neverLocked));
    EXPECT_TRUE(fileExists(joinPath(live, "image-1-1767323045.png")));
    EXPECT_TRUE(fileExists(joinPath(usersOwn, "image-1-1767323045.png")));
    EXPECT_TRUE(directoryExists(running.sessionDir()));
    EXPECT_TRUE(directoryExists(started.sessionDir()));

    // A cleared shelf keeps its folder held.
    ASSERT_TRUE(started.addImage("a", "png"));
    started.clear();
    liveRun.kill();
    // If clear() had let go of the lock, this third start would remove the folder of the store
    // that was cleared. The folder of the process killed just above must go now.
    DropzoneStore next({ dropzone, [this] { return clock; }, "UTC" });
    EXPECT_FALSE(directoryExists(live));
    EXPECT_TRUE(directoryExists(started.sessionDir()));
    EXPECT_TRUE(directoryExists(running.sessionDir()));
    EXPECT_EQ(test::namesStartingWith(dropzone).size(), 4u) << "three runs and the user's own folder";
}

// The export runs opposite to the shelf's own order. A web link is labelled with its host, while
// the mail address has none and is labelled in full; each line of a text is quoted.
TEST_F(DropzoneStoreTest, theExportListsTheShelfOldestFirstAndCopiesItsFiles)
{
    store().add(DropItem::Link { makeURL("https://site.test/page?q=1") });
    store().add(DropItem::Text { "ligne un\nligne deux" });
    ASSERT_TRUE(dropFile(sourceFile("source", "notes.txt", "contenu")));
    store().add(DropItem::Link { makeURL("mailto:someone@site.test") });

    auto result = store().exportMarkdown(folder.file("Exports"));

    EXPECT_EQ(result.folder, folder.file("Exports/Dropzone 2 janv., 03h04"));
    EXPECT_EQ(readFile(joinPath(result.folder, "Dropzone.md")),
        "# Dropzon'Vantrel\n\n"
        "- [site.test](https://site.test/page?q=1)\n"
        "\n> ligne un\n> ligne deux\n\n"
        "- Fichier : notes.txt\n"
        "- [mailto:someone@site.test](mailto:someone@site.test)\n");
    EXPECT_EQ(readFile(joinPath(result.folder, "notes.txt")), "contenu");
    // Counts items, not files: four lines are exported though a single file is copied.
    EXPECT_EQ(result.itemCount, 4u);
    EXPECT_EQ(result.exportedCount, 4u);
    EXPECT_TRUE(result.isComplete());
}

// Nothing to export is not a failure: the folder and its heading are still written, and 0 of 0
// items counts as complete.
TEST_F(DropzoneStoreTest, anEmptyShelfExportsTheHeadingOnly)
{
    auto result = store().exportMarkdown(folder.file("Exports"));
    EXPECT_EQ(readFile(joinPath(result.folder, "Dropzone.md")), "# Dropzon'Vantrel\n\n");
    EXPECT_EQ(result.exportedCount, 0u);
    EXPECT_TRUE(result.isComplete());
}

// The clock has not moved, so both exports ask for the same folder name and the second gets " 2".
// Clearing empties the session folder, which frees the image name and lets both exports hold a
// file of the same name.
TEST_F(DropzoneStoreTest, aSecondExportInTheSameMinuteLeavesTheFirstAlone)
{
    ASSERT_TRUE(store().addImage("v1", "png"));
    auto first = store().exportMarkdown(folder.file("Exports"));
    store().clear();
    ASSERT_TRUE(store().addImage("v2", "png"));
    auto second = store().exportMarkdown(folder.file("Exports"));

    EXPECT_EQ(second.folder, first.folder + " 2");
    EXPECT_EQ(readFile(joinPath(first.folder, "image-1-1767323045.png")), "v1");
    EXPECT_EQ(readFile(joinPath(second.folder, "image-1-1767323045.png")), "v2");
    EXPECT_TRUE(second.isComplete());
}

TEST_F(DropzoneStoreTest, theExportReportsWhatItCouldNotCopy)
{
    ASSERT_TRUE(dropFile(sourceFile("one", "a.txt", "a")));
    ASSERT_TRUE(dropFile(sourceFile("two", "b.txt", "b")));
    // Items sharing one file: one copy, two lines.
    ASSERT_TRUE(dropFile(*Url::fromFilePath(itemPath(store().items.get()[0]))));
    // Deleted behind the store's back, so the item stays listed and its copy must fail during the
    // export.
    removeRecursively(joinPath(store().sessionDir(), "a.txt"));

    auto result = store().exportMarkdown(folder.file("Exports"));

    EXPECT_EQ(result.itemCount, 3u);
    // The two items that share b.txt both count, although its file is copied once. The lost a.txt
    // still has its line in the Markdown and is named among the failures.
    EXPECT_EQ(result.exportedCount, 2u);
    EXPECT_EQ(result.failedFiles, std::vector<std::string> { "a.txt" });
    EXPECT_FALSE(result.isComplete());
    EXPECT_EQ(test::namesStartingWith(result.folder), (std::vector<std::string> { "Dropzone.md", "b.txt" }));
    EXPECT_EQ(readFile(joinPath(result.folder, "Dropzone.md")), "# Dropzon'Vantrel\n\n- Fichier : a.txt\n- Fichier : b.txt\n- Fichier : b.txt\n");
}

TEST_F(DropzoneStoreTest, anExportThatCannotMakeItsFolderReportsNothingWritten)
{
    store().add(DropItem::Text { "texte" });
    // A plain file where the folder should go makes creating it impossible; the empty folder path
    // in the result tells the caller so.
    ASSERT_TRUE(writeAtomically("not a folder", folder.file("Exports")));
    auto result = store().exportMarkdown(folder.file("Exports"));
    EXPECT_EQ(result.folder, "");
    EXPECT_EQ(result.exportedCount, 0u);
    EXPECT_FALSE(result.markdownWritten);
}

TEST_F(DropzoneStoreTest, aDroppedFileIsCopiedOffTheMainThreadAndBoundedInSize)
{
    constexpr uint64_t mebibyte = uint64_t(1) << 20;
    struct Case {
        const char* name;
        uint64_t size;
        // The bytes the copy thread finds free; none for the disk's answer.
        std::optional<uint64_t> free;
        // The answer of addFile() at the moment of the drop; the next field tells whether an item
        // follows once the copy has ended. They differ when the copy thread is the one to refuse.
        bool taken;
        bool added;
        const char* problem;
    };
    // One byte above the maximum is refused at the drop. The file disque.bin is accepted first and
    // fails on the copy thread: it needs its 64 MiB plus the margin and finds the margin plus 63
    // MiB, 1 MiB too little.
    const Case cases[] = {
        { "petit.txt", 7, std::nullopt, true, true, nullptr },
        { "film.mkv", 64 * mebibyte, std::nullopt, true, true, nullptr },
        { "juste.bin", DropzoneStore::maximumFileBytes + 1, std::nullopt, false, false, "Fichier trop volumineux pour la Dropzone (plus de 4 Go)." },
        { "disque.bin", 64 * mebibyte, DropzoneStore::diskMarginBytes + 63 * mebibyte, true, false,
            "Pas assez d'espace disque pour garder « disque.bin » dans la Dropzone." },
    };
    std::vector<DropzoneCopy> seen;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The number is captured by value because the copy thread asks for it.
        freeSpace = test.free ? std::function<std::optional<uint64_t>(const std::string&)>([free = *test.free](const std::string&) { return free; })
                              : std::function<std::optional<uint64_t>(const std::string&)>();
        // Dropped after the new answer is set, so the next store() call picks it up and begins
        // with an empty list and a new session folder.
        m_store.reset();
        problems.clear();
        seen.clear();
        // The connection belongs to the store just built and has to be made again for each case,
        // before the drop, to see its progress from the start.
        store().copies.changed().connect([&] {
            for (const auto& copy : store().copies.get())
                seen.push_back(copy);
        });

        EXPECT_EQ(store().addFile(sparseFile(test.name, test.size)), test.taken);
        // The drop answers before the copy is made: the item comes with the
        // whole file.
        EXPECT_TRUE(store().items.get().empty());
        ASSERT_TRUE(test::runUntil([&] { return store().pendingCopyCount() == 0; }));

        ASSERT_EQ(store().items.get().size(), test.added ? 1u : 0u);
        if (test.added) {
            std::string path = itemPath(store().items.get()[0]);
            EXPECT_EQ(path, joinPath(store().sessionDir(), test.name));
            EXPECT_EQ(std::filesystem::file_size(path), test.size);
            EXPECT_EQ(sessionFiles(), std::vector<std::string> { test.name });
        } else {
            EXPECT_TRUE(sessionFiles().empty()) << "nothing half-copied stays";
        }
        EXPECT_EQ(problems, test.problem ? std::vector<std::string> { test.problem } : std::vector<std::string> {});
        // A copy that says how far it got names its file and its size.
        for (const auto& copy : seen) {
            EXPECT_EQ(copy.name, test.name);
            EXPECT_EQ(copy.totalBytes, test.size);
            EXPECT_LE(copy.copiedBytes, copy.totalBytes);
        }
        // A short copy may end without showing any progress, so it is demanded of the 64 MiB file
        // alone.
        if (test.size >= 64 * mebibyte && test.added) {
            EXPECT_FALSE(seen.empty()) << "a long copy shows its progress";
        }
        EXPECT_TRUE(store().copies.get().empty());
    }
}

// Each case lets addFile() accept a good source, then spoils the copy while its thread is held
// back. A source that vanishes or turns into a folder gives a message; clearing the shelf is the
// user's own wish and gives none.
TEST_F(DropzoneStoreTest, aCopyThatFailsOrIsStoppedLeavesNothingBehind)
{
    enum class Stop { sourceRemoved, sourceMadeAFolder, shelfCleared };
    struct Case {
        const char* name;
        Stop stop;
        const char* problem;
    };
    const Case cases[] = {
        { "disparu", Stop::sourceRemoved, "« notes.txt » n'a pas pu être copié dans la Dropzone." },
        { "dossier", Stop::sourceMadeAFolder, "« notes.txt » n'a pas pu être copié dans la Dropzone." },
        { "vidé", Stop::shelfCleared, nullptr },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The copy thread waits at its start until the source has changed.
        auto gate = std::make_shared<std::promise<void>>();
        std::shared_future<void> opened = gate->get_future().share();
        // Holds its own copy of the future, so it stays valid on the copy thread. Once the gate is
        // open later waits return at once, which lets the second drop of the same case through.
        freeSpace = [opened](const std::string&) -> std::optional<uint64_t> {
            opened.wait();
            return std::nullopt;
        };
        m_store.reset();
        problems.clear();
        Url source = sourceFile(test.name, "notes.txt", "contenu");

        ASSERT_TRUE(store().addFile(source));
        switch (test.stop) {
        case Stop::sourceRemoved:
            removeRecursively(*source.filePath());
            break;
        case Stop::sourceMadeAFolder:
            removeRecursively(*source.filePath());
            ensureDirectory(*source.filePath());
            break;
        case Stop::shelfCleared:
            store().clear();
            break;
        }
        // Comes after the source was changed or the shelf cleared; until then the copy thread
        // cannot go on.
        gate->set_value();
        ASSERT_TRUE(test::runUntil([&] { return store().pendingCopyCount() == 0; }));
        // Leaves time for anything still under way after the count reached zero, so a late item or
        // message would be caught below.
        ASSERT_TRUE(test::runPast(0.1));

        EXPECT_TRUE(store().items.get().empty());
        EXPECT_TRUE(sessionFiles().empty());
        EXPECT_EQ(problems, test.problem ? std::vector<std::string> { test.problem } : std::vector<std::string> {});
        // The next drop is copied as usual.
        ASSERT_TRUE(dropFile(sourceFile(test.name, "suite.txt", "suite")));
        EXPECT_EQ(sessionFiles(), std::vector<std::string> { "suite.txt" });
    }
}

TEST_F(DropzoneStoreTest, quittingDuringACopyStopsItAndLeavesNoPartialFile)
{
    // Large enough that the copy is still running when its first progress
    // arrives.
    Url source = sparseFile("archive.iso", uint64_t(1) << 30);
    std::vector<std::string> duringCopy;
    std::string dropzone = folder.file("Dropzone");
    // Lists the folder at the first progress report and keeps that one listing, as the hidden name
    // is there just while the copy runs.
    store().copies.changed().connect([&] {
        if (duringCopy.empty() && !store().copies.get().empty())
            duringCopy = sessionFiles();
    });

    ASSERT_TRUE(store().addFile(source));
    // The second condition ends the wait if the copy finishes without reporting, and the check
    // below then fails.
    ASSERT_TRUE(test::runUntil([&] { return !duringCopy.empty() || store().pendingCopyCount() == 0; }));
    ASSERT_EQ(duringCopy.size(), 1u);
    EXPECT_TRUE(duringCopy[0].starts_with(".")) << "a copy under way has a hidden name: " << duringCopy[0];
    EXPECT_NE(duringCopy[0], "archive.iso");

    // The count must be zero as soon as this returns, without running the loop: the copy is
    // stopped within the call, so nothing can write into the folder once it is gone.
    store().removeSessionFolder();
    EXPECT_EQ(store().pendingCopyCount(), 0u);
    EXPECT_FALSE(directoryExists(store().sessionDir()));
    ASSERT_TRUE(test::runPast(0.2));
    EXPECT_TRUE(store().items.get().empty());
    // Looks at the parent folder, since a late write could have created the session folder again.
    EXPECT_TRUE(test::namesStartingWith(dropzone).empty()) << "nothing written after the quit";
}

}
}
