/*
 * Checks the functions that write, read, copy, move aside and remove the program's files, along
 * with the reports they leave and the rules that keep paths inside a folder. The tests plant real
 * files, links, pipes or folders in a temporary folder, call the function, then look at the disk:
 * modes, contents and which names remain. Two things are shared by the whole process: the umask,
 * which `Umask` sets and restores, and the waiting list of `DamagedFileReports`. Tests that
 * compare reports therefore empty that list first with `takeWaiting`, or a file moved aside
 * earlier would be counted too.
 */
#include "TestSupport.h"

#include "platform/DamagedFileReports.h"
#include "platform/FileSystem.h"
#include "platform/PathContainment.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <set>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel {

namespace {

// Sets the process's umask for one test, as a user's login would.
class Umask {
public:
    // `umask` hands back the mask it replaces, which is kept for the destructor. The mask belongs
    // to the whole process, so files made by other threads are affected while this object lives.
    explicit Umask(mode_t mask)
        : m_previous(::umask(mask))
    {
    }
    ~Umask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// The names in a folder that start with `prefix`.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        std::string name = item.path().filename().string();
        if (name.starts_with(prefix))
            names.push_back(name);
    }
    return names;
}

}

TEST(FileSystem, whatTheProgramKeepsIsTheOwnersAlone)
{
    // Under this mask an ordinary new file asking for 0666 gets 0644 and a folder asking for 0777
    // gets 0755. The 0600 and 0700 below therefore have to be asked for by the code under test.
    Umask usual(022);
    test::TemporaryFolder folder;
    struct Case {
        const char* name;
        // Returns the path whose mode is checked, which may differ from the one created: the case
        // for `c/d` returns `c`.
        std::function<std::string()> make;
        int mode;
    };
    // The cases share one folder and run in order, so each uses names of its own.
    const std::vector<Case> cases {
        { "a new file", [&] {
             writeAtomically("x", folder.file("new.json"));
             return folder.file("new.json");
         },
            0600 },
        { "an older file readable by all, written again", [&] {
             std::string path = folder.file("older.json");
             g_file_set_contents(path.c_str(), "old", -1, nullptr);
             ::chmod(path.c_str(), 0644);
             writeAtomically("new", path);
             return path;
         },
            0600 },
        { "an exported file", [&] {
             writeAtomically("x", folder.file("export.md"), FileAccess::shared);
             return folder.file("export.md");
         },
            0644 },
        { "a new folder", [&] { return ensureDirectory(folder.file("a/b")); }, 0700 },
        { "the new parent of a new folder", [&] {
             ensureDirectory(folder.file("c/d"));
             return folder.file("c");
         },
            0700 },
        { "a folder for the user's own files", [&] { return ensureDirectory(folder.file("Téléchargements"), FileAccess::shared); }, 0755 },
        { "a shared folder that already exists keeps its mode", [&] {
             ::mkdir(folder.file("Documents").c_str(), 0755);
             // `ensureDirectory` leaves the mode of an existing folder alone, where
             // `ensurePrivateDirectory` in the next case brings the same 0755 down to 0700.
             return ensureDirectory(folder.file("Documents"));
         },
            0755 },
        { "a folder of the program's own, readable by all, is tightened", [&] {
             ::mkdir(folder.file("Vantrel").c_str(), 0755);
             return ensurePrivateDirectory(folder.file("Vantrel"));
         },
            0700 },
        { "a cookie database made ready for its library", [&] {
             preparePrivateFile(folder.file("cookies.sqlite"));
             return folder.file("cookies.sqlite");
         },
            0600 },
        { "an older cookie database readable by all", [&] {
             std::string path = folder.file("old-cookies.sqlite");
             g_file_set_contents(path.c_str(), "SQLite format 3", -1, nullptr);
             ::chmod(path.c_str(), 0644);
             preparePrivateFile(path);
             // The path is returned only when the bytes are unchanged, so this one case checks
             // both the contents and the mode.
             return readFile(path) == "SQLite format 3" ? path : std::string("its contents changed");
         },
            0600 },
        { "a copy set aside", [&] {
             // Written as shared, so the file starts at 0644 and the 0600 comes from setting it
             // aside.
             writeAtomically("{", folder.file("damaged.json"), FileAccess::shared);
             return *setAsideDamagedFile(folder.file("damaged.json"));
         },
            0600 },
    };
    for (const auto& testCase : cases) {
        std::string path = testCase.make();
        EXPECT_EQ(test::fileMode(path), testCase.mode) << testCase.name << std::oct << " (0" << test::fileMode(path) << ")";
    }
}

// A store file that is there but cannot be read is moved aside before the
// store falls back; the next save lands beside it instead of replacing it.
TEST(FileSystem, aStoreFileThatCannotBeReadIsMovedAsideNotOverwritten)
{
    // `movedAside` is false only where there is nothing to lose: no file at all, or a link whose
    // target does not exist.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        bool movedAside;
    };
    const std::vector<Case> cases {
        { "nothing there", [](const std::string&) {}, false },
        { "a link to nothing", [](const std::string& path) { ASSERT_EQ(::symlink("/nonexistent/vantrel", path.c_str()), 0); }, false },
        { "a file without read permission", [](const std::string& path) {
             ASSERT_TRUE(g_file_set_contents(path.c_str(), "[\"mine\"]", -1, nullptr));
             ::chmod(path.c_str(), 0);
         },
            true },
        { "a folder in the file's place", [](const std::string& path) {
             ::mkdir(path.c_str(), 0700);
             g_file_set_contents((path + "/inside").c_str(), "kept", -1, nullptr);
         },
            true },
        { "a pipe in the file's place", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, true },
        { "a link to an endless device", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }, true },
    };
    // A fixed moment makes the name predictable: it becomes the suffix `20260102T030405Z`.
    Date when = *parseIso8601("2026-01-02T03:04:05Z");
    for (const auto& testCase : cases) {
        test::TemporaryFolder folder;
        std::string path = folder.file("history.json");
        testCase.make(path);

        std::optional<std::string> read;
        {
            test::FilePermissionsApply permissions;
            // A pipe must not block the start: read on another thread, with a deadline.
            auto reading = std::async(std::launch::async, [&] {
                // The guard is taken again here because this is the thread that opens the file.
                test::FilePermissionsApply alsoHere;
                return readStoreFile(path, 1 << 20, when);
            });
            ASSERT_EQ(reading.wait_for(std::chrono::seconds(10)), std::future_status::ready) << testCase.name;
            read = reading.get();
        }

        EXPECT_FALSE(read) << testCase.name;
        // The name is matched by its beginning because more may follow the time, when two files
        // are set aside in one second.
        auto aside = namesStartingWith(folder.path(), "history.json.corrupt-20260102T030405Z");
        EXPECT_EQ(aside.size(), testCase.movedAside ? 1u : 0u) << testCase.name;
        EXPECT_TRUE(writeAtomically("[]", path)) << testCase.name << ": the next save lands";
        EXPECT_EQ(readFile(path), "[]") << testCase.name;
        if (testCase.movedAside && !aside.empty()) {
            std::string moved = folder.file(aside.front());
            // A moved pipe is left without a look at its contents, since reading it would wait for
            // a writer.
            if (directoryExists(moved)) {
                EXPECT_EQ(readFile(moved + "/inside"), "kept") << testCase.name;
            } else if (std::string(testCase.name) == "a link to an endless device") {
                EXPECT_TRUE(g_file_test(moved.c_str(), G_FILE_TEST_IS_SYMLINK)) << "the link itself is moved, the device untouched";
            } else if (std::string(testCase.name) == "a file without read permission") {
                EXPECT_EQ(readFile(moved), "[\"mine\"]") << testCase.name << ": the user's data is still there";
            }
        }
    }
}

TEST(FileSystem, twoUnreadableFilesOfOneSecondAreBothKept)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("zaps.json");
    Date when = *parseIso8601("2026-01-02T03:04:05Z");
    // Each turn puts a new unreadable file at the same path, which the turn before left empty by
    // moving its file. Both calls are given the same moment, so the second has to find a name
    // other than the first or it would replace it.
    for (const char* contents : { "first", "second" }) {
        g_file_set_contents(path.c_str(), contents, -1, nullptr);
        ::chmod(path.c_str(), 0);
        test::FilePermissionsApply permissions;
        EXPECT_FALSE(readStoreFile(path, 1 << 20, when));
    }
    auto aside = namesStartingWith(folder.path(), "zaps.json.corrupt-");
    ASSERT_EQ(aside.size(), 2u);
    std::set<std::string> contents;
    for (const auto& name : aside)
        contents.insert(readFile(folder.file(name)).value_or(""));
    EXPECT_EQ(contents, (std::set<std::string> { "first", "second" }));
}

// When the file can be neither read nor moved (its folder is read-only),
// it stays as it is and no save replaces it in this run.
TEST(FileSystem, aFileThatCannotBeReadNorMovedIsNeverSavedOver)
{
    test::TemporaryFolder folder;
    // Moving a file needs write permission on its folder, not on the file. Mode 0500 on the folder
    // is what blocks the move, and mode 0 on the file blocks the read.
    std::string locked = folder.file("locked");
    ::mkdir(locked.c_str(), 0700);
    std::string path = joinPath(locked, "notebook-notes.json");
    g_file_set_contents(path.c_str(), "[\"notes\"]", -1, nullptr);
    ::chmod(path.c_str(), 0);
    ::chmod(locked.c_str(), 0500);
    {
        test::FilePermissionsApply permissions;
        EXPECT_FALSE(readStoreFile(path, 1 << 20));
    }
    // Even where the write could land (root passes over permissions).
    EXPECT_FALSE(writeAtomically("[]", path));
    ::chmod(locked.c_str(), 0700);
    ::chmod(path.c_str(), 0600);
    // Both modes are opened up again first, as the file could not be read back otherwise.
    EXPECT_EQ(readFile(path), "[\"notes\"]");
    EXPECT_TRUE(namesStartingWith(locked, "notebook-notes.json.corrupt-").empty());
}

TEST(FileSystem, aStoreFilePastItsLimitIsMovedAsideUnreadAndOneAtItIsRead)
{
    test::TemporaryFolder folder;
    Date when = *parseIso8601("2026-01-02T03:04:05Z");
    std::string path = folder.file("journal.log");
    // The limit is inclusive: ten bytes pass with a limit of 10, and the eleventh byte of the
    // second text is enough to refuse it.
    writeAtomically("0123456789", path);
    EXPECT_EQ(readStoreFile(path, 10, when), "0123456789");
    writeAtomically("0123456789A", path);
    EXPECT_FALSE(readStoreFile(path, 10, when));
    EXPECT_FALSE(fileExists(path));
    EXPECT_EQ(readFile(folder.file("journal.log.corrupt-20260102T030405Z")), "0123456789A") << "kept byte for byte";
}

// The reader of files that are not the user's data refuses the same things
// and moves nothing.
TEST(FileSystem, theRegularFileReaderRefusesWhatIsNotASmallRegularFile)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        std::optional<std::string> read;
    };
    const std::vector<Case> cases {
        { "a small file", [](const std::string& path) { writeAtomically("Icon=vantrel", path); }, "Icon=vantrel" },
        { "a file past the limit", [](const std::string& path) { writeAtomically(std::string(65, 'x'), path); }, std::nullopt },
        { "a link to an endless device", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }, std::nullopt },
        { "a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, std::nullopt },
        { "a folder", [](const std::string& path) { ::mkdir(path.c_str(), 0700); }, std::nullopt },
        { "nothing", [](const std::string&) {}, std::nullopt },
    };
    for (const auto& testCase : cases) {
        test::TemporaryFolder folder;
        std::string path = folder.file("entry.desktop");
        testCase.make(path);
        EXPECT_EQ(readRegularFile(path, 64), testCase.read) << testCase.name;
        // This is the difference from `readStoreFile`, which renames what it cannot read.
        EXPECT_TRUE(namesStartingWith(folder.path(), "entry.desktop.corrupt-").empty()) << testCase.name;
    }
}

TEST(FileSystem, theCheckedReaderCanRefuseALinkInTheFilesPlace)
{
    test::TemporaryFolder folder;
    writeAtomically("seal", folder.file("seal.json"));
    ASSERT_EQ(::symlink(folder.file("seal.json").c_str(), folder.file("linked.json").c_str()), 0);
    EXPECT_EQ(readRegularFile(folder.file("linked.json"), 64), "seal");
    EXPECT_EQ(readRegularFile(folder.file("linked.json"), 64, FinalLink::refuse), std::nullopt);
    EXPECT_EQ(readRegularFile(folder.file("seal.json"), 64, FinalLink::refuse), "seal");
}

// A damaged file whose folder forbids moving it stays where it is, is never
// saved over in this run, and the person is told it was kept.
TEST(FileSystem, aDamagedFileThatCannotBeMovedIsKeptAndNeverSavedOver)
{
    test::TemporaryFolder folder;
    std::string locked = folder.file("locked");
    ::mkdir(locked.c_str(), 0700);
    std::string path = joinPath(locked, "bookmarks.json");
    ASSERT_TRUE(writeAtomically("pas du JSON", path));
    ::chmod(locked.c_str(), 0500);
    DamagedFileReports::takeWaiting();
    {
        test::FilePermissionsApply permissions;
        EXPECT_EQ(setAsideDamagedFile(path), std::nullopt);
    }
    // The folder is still locked here but the guard has ended, so for a user whom permissions do
    // not stop, the refusal can come only from the program remembering the path.
    EXPECT_FALSE(writeAtomically("[]", path));
    ::chmod(locked.c_str(), 0700);
    EXPECT_EQ(readFile(path), "pas du JSON");
    // Having no second path in the report is how it says that the file stayed where it was.
    EXPECT_EQ(DamagedFileReports::takeWaiting(), (std::vector<DamagedFileReport> { { path, std::nullopt } }));
}

// Reports reach the listener on a later turn of the main loop, those made
// before it listened included, each once; without a listener they wait.
TEST(DamagedFileReports, reachTheListenerLaterAndOnce)
{
    DamagedFileReports::takeWaiting();
    std::vector<std::string> heard;
    // Added before anyone listens, so it has to wait and then be delivered ahead of the later one.
    DamagedFileReports::add({ "/before.json", "/before.json.corrupt-1" });
    DamagedFileReports::listen([&](const DamagedFileReport& report) { heard.push_back(report.path); });
    DamagedFileReports::add({ "/after.json", std::nullopt });
    // Neither `listen` nor `add` calls the listener directly; delivery waits for the loop, so a
    // caller is not re-entered halfway through its work.
    EXPECT_TRUE(heard.empty()) << "never inside the caller";
    ASSERT_TRUE(test::runUntil([&] { return heard.size() == 2; }, 10));
    // The extra time would let a second delivery of the same report show up.
    test::runFor(0.2);
    EXPECT_EQ(heard, (std::vector<std::string> { "/before.json", "/after.json" }));
    // The listener refers to `heard`, a local of this test, so it has to be removed before the
    // test ends.
    DamagedFileReports::listen(nullptr);
    DamagedFileReports::add({ "/later.json", std::nullopt });
    test::runFor(0.2);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(DamagedFileReports::takeWaiting().size(), 1u);
    // The waiting list is bounded.
    for (int index = 0; index < 100; ++index)
        DamagedFileReports::add({ "/many.json", std::nullopt });
    EXPECT_EQ(DamagedFileReports::takeWaiting().size(), DamagedFileReports::maximumWaiting);
}

// The one bounded copier: a regular file of at most the bound into a new
// file of the owner's alone; anything else refused with nothing left behind.
TEST(FileSystem, theBoundedCopierCopiesOnlyASmallRegularFileIntoANewOne)
{
    using Side = FileCopyFailure::Side;
    struct Case {
        const char* name;
        std::function<void(const std::string& from, const std::string& to)> make;
        FinalLink link;
        // Which side failed and its `errno` value; none means the copy succeeds.
        std::optional<std::pair<Side, int>> failure;
    };
    // The bound used below is 10 bytes, so the first text just fits and the second, one byte
    // longer, gives `EFBIG`. The error tells the refusals apart: `EINVAL` for a pipe or device,
    // `EISDIR` for a folder, `ELOOP` for a refused link.
    const std::vector<Case> cases {
        { "a small file", [](const std::string& from, const std::string&) { writeAtomically("0123456789", from); }, FinalLink::follow, std::nullopt },
        { "a file past the bound", [](const std::string& from, const std::string&) { writeAtomically("0123456789A", from); }, FinalLink::follow,
            std::pair { Side::reading, EFBIG } },
        { "a pipe", [](const std::string& from, const std::string&) { ASSERT_EQ(::mkfifo(from.c_str(), 0600), 0); }, FinalLink::follow,
            std::pair { Side::reading, EINVAL } },
        { "a link to an endless device", [](const std::string& from, const std::string&) { ASSERT_EQ(::symlink("/dev/zero", from.c_str()), 0); },
            FinalLink::follow, std::pair { Side::reading, EINVAL } },
        { "a folder", [](const std::string& from, const std::string&) { ::mkdir(from.c_str(), 0700); }, FinalLink::follow,
            std::pair { Side::reading, EISDIR } },
        { "nothing", [](const std::string&, const std::string&) {}, FinalLink::follow, std::pair { Side::reading, ENOENT } },
        { "a link where links are refused", [](const std::string& from, const std::string&) {
             // The real file stands next to the link and would be copied if the link were
             // followed, so only the link can be the cause of the refusal.
             writeAtomically("0123", from + ".real");
             ASSERT_EQ(::symlink((from + ".real").c_str(), from.c_str()), 0);
         },
            FinalLink::refuse, std::pair { Side::reading, ELOOP } },
        { "a target already there", [](const std::string& from, const std::string& to) {
             writeAtomically("new", from);
             writeAtomically("kept", to);
         },
            FinalLink::follow, std::pair { Side::writing, EEXIST } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test::TemporaryFolder folder;
        std::string from = folder.file("source");
        std::string to = folder.file("copy");
        testCase.make(from, to);
        // Taken before the copy, so that one comparison serves both kinds of refusal: no target
        // appears where there was none, and one that was there stays.
        bool targetThere = fileExists(to);
        uint64_t copied = 0;
        auto failure = copyRegularFile(from, to, 10, testCase.link, &copied);
        if (!testCase.failure) {
            ASSERT_EQ(failure, std::nullopt);
            EXPECT_EQ(readFile(to), readFile(from));
            EXPECT_EQ(copied, 10u);
            EXPECT_EQ(test::fileMode(to), 0600);
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(std::pair(failure->side, failure->error), *testCase.failure);
        EXPECT_EQ(fileExists(to), targetThere) << "nothing left behind, nothing replaced";
    }
}

TEST(PathContainment, namesStayInsideTheirFolderByTheirTextAlone)
{
    using Spelling = PathContainment::Spelling;
    using Steps = PathContainment::ParentSteps;
    // With no arguments the rules skip empty and `.` parts and refuse `..`. The strict spelling
    // refuses those parts as well, and the last set starts names from `scripts` and lets `..`
    // climb.
    const PathContainment loose;
    const PathContainment strict { Spelling::strict, Steps::refused, {} };
    const PathContainment fromScripts { Spelling::loose, Steps::followed, { "scripts" } };
    using Parts = std::vector<std::string>;
    struct Case {
        std::string name;
        const PathContainment* rules;
        // None means refused, which differs from an empty list: `./` is accepted and names the
        // folder itself, while an empty name is refused.
        std::optional<Parts> components;
    };
    // From `scripts`, `../top.js` removes that one part and gives `top.js`; `../../outside` would
    // remove a second part that is not there, so it is refused. The name with a zero byte is built
    // with its length, or it would end at `a` and test nothing.
    const Case cases[] = {
        { "bin/ollama", &loose, Parts { "bin", "ollama" } },
        { "./lib//ollama/libggml.so", &loose, Parts { "lib", "ollama", "libggml.so" } },
        { "lib/", &loose, Parts { "lib" } },
        { "./", &loose, Parts {} },
        { "", &loose, std::nullopt },
        { "/etc/passwd", &loose, std::nullopt },
        { "../x", &loose, std::nullopt },
        { "bin/../x", &loose, std::nullopt },
        { std::string("a\0b", 3), &loose, std::nullopt },
        { "Vantrel/bin/vantrel", &strict, Parts { "Vantrel", "bin", "vantrel" } },
        { "Vantrel//bin", &strict, std::nullopt },
        { "./Vantrel", &strict, std::nullopt },
        { "Vantrel/", &strict, std::nullopt },
        { "main.js", &fromScripts, Parts { "scripts", "main.js" } },
        { "../top.js", &fromScripts, Parts { "top.js" } },
        { "../../outside", &fromScripts, std::nullopt },
        { "/etc/passwd", &fromScripts, std::nullopt },
    };
    for (const auto& example : cases)
        EXPECT_EQ(containedComponents(example.name, *example.rules), example.components) << example.name;
    EXPECT_EQ(joinedComponents({ "lib", "ollama" }), "lib/ollama");
}

TEST(PathContainment, pathsOnDiskAreComparedByTheirCanonicalComponents)
{
    test::TemporaryFolder folder;
    // `ExtensionsOld` begins with the same letters as `Extensions`, so comparing plain text would
    // take it for a path inside; comparing whole components does not.
    std::string root = joinPath(folder.path(), "Extensions");
    ensureDirectory(joinPath(root, "abc"));
    ensureDirectory(joinPath(folder.path(), "ExtensionsOld/x"));
    ensureDirectory(joinPath(folder.path(), "Media"));
    // A link inside the folder that points outside it.
    ASSERT_EQ(symlink(joinPath(folder.path(), "Media").c_str(), joinPath(root, "escape").c_str()), 0);

    struct Case {
        std::string path;
        bool inside;
    };
    // The root is not inside itself, however it is spelled: a trailing slash, `/.` and `abc/..`
    // lead back to it. A path that does not exist yet can still be inside, and one through
    // `escape` is outside because the link is resolved first.
    const Case cases[] = {
        { joinPath(root, "abc"), true },
        { joinPath(root, "abc/deeper/not-there"), true },
        { joinPath(root, "not-there-yet"), true },
        { root + "/./abc", true },
        { root, false },
        { root + "/", false },
        { root + "/.", false },
        { joinPath(root, "abc/.."), false },
        { joinPath(folder.path(), "ExtensionsOld/x"), false },
        { joinPath(folder.path(), "ExtensionsOld"), false },
        { joinPath(root, "../Media"), false },
        { joinPath(root, "escape"), false },
        { joinPath(root, "escape/inner"), false },
        { folder.path(), false },
        { "/", false },
        { "relative/Extensions/abc", false },
        { "", false },
    };
    for (const auto& example : cases)
        EXPECT_EQ(isStrictDescendant(root, example.path), example.inside) << example.path;
}

TEST(FileSystem, aReadableStoreFileIsReadWhole)
{
    test::TemporaryFolder folder;
    std::string path = folder.file("bookmarks.json");
    // The limit passed below is the exact size, so the whole text is read at the limit and nothing
    // is set aside.
    std::string large(300000, 'x');
    writeAtomically(large, path);
    EXPECT_EQ(readStoreFile(path, large.size()), large);
    EXPECT_TRUE(namesStartingWith(folder.path(), "bookmarks.json.corrupt-").empty());
}

}

namespace vantrel {

namespace {

// A person's own folder, as one links into the program's folders: mode
// 0755, a file and a folder inside. What it holds, with each mode.
struct PersonsFolderForLinks {
    // The mode is set again after each `mkdir`, whose own argument is cut down by the umask. Both
    // files are written as shared, so nothing here starts out private and a mode tightened through
    // a link shows.
    explicit PersonsFolderForLinks(const std::string& path)
        : path(path)
    {
        ::mkdir(path.c_str(), 0755);
        ::chmod(path.c_str(), 0755);
        writeAtomically("à moi", joinPath(path, "note.txt"), FileAccess::shared);
        ::mkdir(joinPath(path, "photos").c_str(), 0755);
        ::chmod(joinPath(path, "photos").c_str(), 0755);
        writeAtomically("image", joinPath(joinPath(path, "photos"), "12345678-1234-1234-1234-123456789abc"), FileAccess::shared);
    }

    // A snapshot to compare before and after a call: the folder itself is kept under `.`, and the
    // rest under paths that start with a slash, such as `/note.txt`. An entry added or removed, or
    // one with another mode or content, makes two snapshots differ.
    std::map<std::string, std::pair<int, std::string>> state() const
    {
        std::map<std::string, std::pair<int, std::string>> found;
        struct stat info;
        if (::stat(path.c_str(), &info) == 0)
            found["."] = { int(info.st_mode & 07777), "" };
        // Folders that are links are not entered, and `lstat` reads the mode of the entry itself
        // rather than of a target.
        for (const auto& item : std::filesystem::recursive_directory_iterator(path)) {
            ::lstat(item.path().c_str(), &info);
            found[item.path().string().substr(path.size())] = { int(info.st_mode & 07777), readFile(item.path().string()).value_or("") };
        }
        return found;
    }

    std::string path;
};

// `lstat` looks at the name itself, so a link counts even when its target is gone; a missing name
// gives false.
bool isLinkAt(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}

// A folder of the program's own found as a link, or as a file, is moved
// aside as it is and a folder of the owner's alone takes its place: the
// person's folder it led to keeps its mode and everything in it.
TEST(FileSystem, aLinkInAFoldersPlaceIsMovedAsideNeverFollowedNorChanged)
{
    Umask usual(022);
    test::TemporaryFolder folder;
    PersonsFolderForLinks person(folder.file("Images"));
    auto before = person.state();
    std::string favicons = folder.file("Favicons");
    // The link leads to a folder with mode 0755, so a call that followed it would tighten the
    // person's own folder to 0700.
    ASSERT_EQ(::symlink(person.path.c_str(), favicons.c_str()), 0);
    std::string file = folder.file("Media");
    ASSERT_TRUE(writeAtomically("pas un dossier", file));
    DamagedFileReports::takeWaiting();

    EXPECT_EQ(ensurePrivateDirectory(favicons), favicons);
    EXPECT_EQ(ensurePrivateDirectory(file), file);

    for (const auto& path : { favicons, file }) {
        struct stat info;
        // `stat` would follow a link still in place and see a folder, so `lstat` is needed to tell
        // the two apart.
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << path;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << path;
    }
    EXPECT_EQ(person.state(), before);
    auto links = namesStartingWith(folder.path(), "Favicons.corrupt-");
    ASSERT_EQ(links.size(), 1u);
    EXPECT_TRUE(isLinkAt(folder.file(links[0])));
    // Reports come in the order of the two calls. `found` tells a link from a plain file in the
    // folder's place, which counts as damaged.
    auto reports = DamagedFileReports::takeWaiting();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].path, favicons);
    EXPECT_EQ(reports[0].found, DamagedFileReport::Found::link);
    EXPECT_EQ(reports[1].path, file);
    EXPECT_EQ(reports[1].found, DamagedFileReport::Found::damaged);

    // Once moved, nothing more is said: the folder is the program's own.
    ensurePrivateDirectory(favicons);
    EXPECT_TRUE(DamagedFileReports::takeWaiting().empty());

    // A folder a person linked the whole data folder to is followed, as
    // they meant it to be.
    std::string root = folder.file("Vantrel");
    PersonsFolderForLinks disk(folder.file("Disque"));
    ASSERT_EQ(::symlink(disk.path.c_str(), root.c_str()), 0);
    // Without `FinalLink::follow` this call would move the link aside, as it did for `Favicons`.
    ensurePrivateDirectory(root, FinalLink::follow);
    EXPECT_TRUE(isLinkAt(root));
    EXPECT_TRUE(DamagedFileReports::takeWaiting().empty());
}

// Removing a folder never leaves it: a link inside, to a folder or a file
// elsewhere, goes as a name, and what it led to stays whole.
TEST(FileSystem, aRemovalNeverLeavesItsFolder)
{
    test::TemporaryFolder folder;
    PersonsFolderForLinks person(folder.file("Documents"));
    auto before = person.state();
    std::string doomed = folder.file("Dropzone");
    ASSERT_EQ(::mkdir(doomed.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(joinPath(doomed, "inner").c_str(), 0700), 0);
    // One link sits a level down and leads to a folder, the other at the top leads to a file, so
    // both the descent and the plain removal meet one.
    ASSERT_EQ(::symlink(person.path.c_str(), joinPath(doomed, "inner/folder-link").c_str()), 0);
    ASSERT_EQ(::symlink(joinPath(person.path, "note.txt").c_str(), joinPath(doomed, "file-link").c_str()), 0);
    ASSERT_TRUE(writeAtomically("copie", joinPath(doomed, "inner/copy.bin")));

    removeRecursively(doomed);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(doomed)));
    EXPECT_EQ(person.state(), before);

    // A link in the removed folder's own place goes as a name too.
    std::string linked = folder.file("Linked");
    ASSERT_EQ(::symlink(person.path.c_str(), linked.c_str()), 0);
    removeRecursively(linked);
    // Asked through the link, a dead target would also look like a removal; `symlink_status` looks
    // at the name itself.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(linked)));
    EXPECT_EQ(person.state(), before);
}

// The files another library writes in the program's folders (the engine's
// HSTS database one folder down) are never reached through a link: every
// link down to the depth asked is moved aside, the rest is left alone.
TEST(FileSystem, linksWhereTheEngineWritesAreMovedAsideToTheDepthAsked)
{
    test::TemporaryFolder folder;
    std::string outside = folder.file("outside.sqlite");
    ASSERT_TRUE(writeAtomically("", outside));
    std::string cache = folder.file("cache");
    ASSERT_EQ(::mkdir(cache.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(joinPath(cache, "HSTS").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(joinPath(cache, "HSTS/deep").c_str(), 0700), 0);
    std::string hsts = joinPath(cache, "HSTS/hsts-storage.sqlite");
    std::string deep = joinPath(cache, "HSTS/deep/deeper.sqlite");
    std::string top = joinPath(cache, "WebKitCache");
    for (const auto& path : { hsts, deep, top })
        ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0);
    ASSERT_TRUE(writeAtomically("gardé", joinPath(cache, "HSTS/kept.sqlite")));
    DamagedFileReports::takeWaiting();

    // Depth 1 is what lies directly in `cache`, depth 2 what lies in `HSTS`. `deeper.sqlite` is at
    // depth 3 and stays a link.
    setAsideLinksWithin(cache, 2);
    EXPECT_FALSE(isLinkAt(hsts));
    EXPECT_FALSE(isLinkAt(top));
    EXPECT_TRUE(isLinkAt(deep)) << "deeper than asked";
    EXPECT_EQ(namesStartingWith(joinPath(cache, "HSTS"), "hsts-storage.sqlite.corrupt-").size(), 1u);
    EXPECT_EQ(readFile(joinPath(cache, "HSTS/kept.sqlite")), "gardé");
    EXPECT_EQ(readFile(outside), "");
    auto reports = DamagedFileReports::takeWaiting();
    EXPECT_EQ(reports.size(), 2u);
    for (const auto& report : reports)
        EXPECT_EQ(report.found, DamagedFileReport::Found::link) << report.path;
}

// A notice nobody could show yet is kept on disk: a later run, which finds
// the file, hands it to its listener, and then the file goes.
TEST(DamagedFileReports, aNoticeNotYetShownIsKeptForTheNextRun)
{
    test::TemporaryFolder folder;
    std::string kept = folder.file(DamagedFileReports::keptFileName);
    DamagedFileReports::takeWaiting();
    DamagedFileReports::keepIn(kept);
    DamagedFileReport damaged { "/données/préférences.json", "/données/préférences.json.corrupt-1" };
    // This one has no second path and sets the two further fields, so the comparison after
    // reloading covers them too.
    DamagedFileReport pairing { "/données/remote-pairing.json", std::nullopt, DamagedFileReport::Found::missing,
        DamagedFileReport::Fallback::pairingClosed };
    DamagedFileReports::add(damaged);
    DamagedFileReports::add(pairing);
    // The file is there as soon as `add` returns, without a turn of the loop, so keeping a notice
    // does not depend on the run lasting any longer.
    ASSERT_TRUE(fileExists(kept));
    struct stat info;
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The run ends before anyone listened: the next one starts with the
    // file alone.
    std::string nextRun = folder.file("next-run.json");
    // `takeWaiting` also deletes the kept file, so its contents are first copied under another
    // name. Emptying the list then leaves the copy as the only trace of the two notices, as for a
    // fresh process.
    ASSERT_TRUE(writeAtomically(*readFile(kept), nextRun));
    DamagedFileReports::takeWaiting();
    EXPECT_FALSE(fileExists(kept)) << "taken, so no longer kept";

    // Pointing at an existing file loads its notices back into the waiting list, from which the
    // listener gets them in the order they were added.
    DamagedFileReports::keepIn(nextRun);
    std::vector<DamagedFileReport> heard;
    DamagedFileReports::listen([&](const DamagedFileReport& report) { heard.push_back(report); });
    ASSERT_TRUE(test::runUntil([&] { return heard.size() == 2; }, 10));
    DamagedFileReports::listen(nullptr);
    EXPECT_EQ(heard, (std::vector<DamagedFileReport> { damaged, pairing }));
    EXPECT_FALSE(fileExists(nextRun)) << "told, so no longer kept";

    // A damaged kept file loses its notices and nothing else.
    ASSERT_TRUE(writeAtomically("{\"notices\": [1, {\"path\": 2}, {\"path\": \"/x.json\", \"found\": []}", nextRun));
    // The list in this text is never closed, so it does not parse and no notice comes out of it.
    DamagedFileReports::keepIn(nextRun);
    EXPECT_TRUE(DamagedFileReports::takeWaiting().empty());
    // Now the text parses, and entries are judged one by one: `1` is not an object and the path
    // `2` is not text, so both are skipped. The third has a usable path; its `found` of the wrong
    // type falls back to the default and the notice is kept.
    ASSERT_TRUE(writeAtomically("{\"notices\": [1, {\"path\": 2}, {\"path\": \"/x.json\", \"found\": []}]}", nextRun));
    DamagedFileReports::keepIn(nextRun);
    EXPECT_EQ(DamagedFileReports::takeWaiting(), (std::vector<DamagedFileReport> { { "/x.json", std::nullopt } }));
    DamagedFileReports::keepIn("");
}

// The bounded copier tells how far it is and stops when told to, leaving
// nothing behind.
TEST(FileSystem, theBoundedCopierTellsItsProgressAndStopsWhenAsked)
{
    test::TemporaryFolder folder;
    std::string source = folder.file("source.bin");
    // 3 MiB is 3,145,728 bytes, under the bound of 4 MiB. The source is shared, so the 0600
    // checked on the copy does not come from it.
    ASSERT_TRUE(writeAtomically(std::string(3 << 20, 'x'), source, FileAccess::shared));
    std::vector<uint64_t> heard;
    auto listen = [&](uint64_t copied, uint64_t total) {
        EXPECT_EQ(total, uint64_t(3) << 20);
        heard.push_back(copied);
        // Returning true lets the copy go on; the second copy below answers false at its first
        // call and is cancelled.
        return true;
    };
    EXPECT_EQ(copyRegularFile(source, folder.file("whole.bin"), 4 << 20, FinalLink::follow, nullptr, listen), std::nullopt);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), uint64_t(3) << 20);
    struct stat info;
    ASSERT_EQ(::stat(folder.file("whole.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto stopped = copyRegularFile(source, folder.file("stopped.bin"), 4 << 20, FinalLink::follow, nullptr, [](uint64_t, uint64_t) { return false; });
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->error, ECANCELED);
    EXPECT_FALSE(std::filesystem::exists(folder.file("stopped.bin")));
}

}
