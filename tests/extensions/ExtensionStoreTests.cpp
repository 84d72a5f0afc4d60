/*
 * Drives ExtensionStore through its life: reading a saved list, switching, removing, starting and
 * clearing up. The fixture writes a list file and opens a store on it, and the engine in the test
 * world notes each call as text such as "load:aaaa", so order can be compared exactly. The list
 * changes at once, while loads and file deletions may finish on a later turn of the event loop.
 * Tests therefore check the list directly but wait with runUntil or settle before they look at
 * later engine calls or at folders.
 */
#include "ExtensionStoreWorld.h"
#include "TestWaits.h"

#include "platform/Capabilities.h"
#include "storage/Records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

using namespace test;

// The name is derived from the id, and one test compares the saved JSON text with it ("Nom aaaa"),
// so changing the prefix breaks that test.
InstalledExtension record(const std::string& id, bool enabled, const std::string& folder)
{
    return InstalledExtension { id, "Nom " + id, enabled, folder };
}

// GoogleTest builds a new fixture for each test, so no list, folder or engine call carries over
// from one to the next.
class ExtensionStoreTest : public ::testing::Test {
protected:
    // Writes the list as a previous run left it, then opens the store.
    ExtensionStore& openWith(const std::vector<InstalledExtension>& list)
    {
        // Some tests call this in a loop with a store already open. That one is closed first, and
        // the new list must be on disk before open() reads it.
        world.close();
        writeBytes(world.filePath(), *encodeJSON(list));
        return world.open();
    }

    // Makes a folder where installed copies live. Its manifest is an empty object, enough for
    // tests that only care whether the folder survives.
    std::string extensionFolder(const std::string& name)
    {
        std::string path = joinPath(world.extensionsFolder(), name);
        ensureDirectory(path);
        writeBytes(joinPath(path, "manifest.json"), "{}");
        return path;
    }

    ExtensionStoreWorld world;
};

TEST_F(ExtensionStoreTest, readsTheListOfAPreviousRun)
{
    std::vector<InstalledExtension> list { record("aaaa", true, "/x/a"), record("local-Mon dossier", false, "/x/b") };
    ExtensionStore& store = openWith(list);
    EXPECT_EQ(store.items.get(), list);
    EXPECT_EQ(store.busy.get(), std::nullopt);
    EXPECT_EQ(store.lastError.get(), std::nullopt);
    EXPECT_TRUE(store.icons.get().empty());
    // Opening only reads the list. Even the enabled "aaaa" is not loaded until startEnabled is
    // called.
    EXPECT_TRUE(world.engine.calls.empty());
}

TEST_F(ExtensionStoreTest, aMissingOrDamagedFileStartsEmptyAndTheDamagedOneIsKeptAside)
{
    EXPECT_TRUE(world.open().items.get().empty());
    // Opening a store without a file doesn't create one.
    EXPECT_FALSE(fileExists(world.filePath()));

    // Besides plain text, the rows lack a field, give a field the wrong type, or hold an object
    // where an array belongs. One bad record is enough to reject the whole list.
    const std::string damaged[] = {
        "not json",
        R"([{"id":"a","name":"n","enabled":true}])",
        R"([{"id":"a","name":"n","enabled":"yes","folder":"/f"}])",
        R"({"id":"a"})",
    };
    for (const auto& text : damaged) {
        world.close();
        // Empties the folder between rows; otherwise the file set aside for an earlier row would
        // satisfy the check for this one.
        for (const auto& name : folderNames(world.folder.path()))
            removeRecursively(joinPath(world.folder.path(), name));
        writeBytes(world.filePath(), text);
        ExtensionStore& store = world.open();
        EXPECT_TRUE(store.items.get().empty()) << text;
        EXPECT_EQ(store.lastError.get(), std::nullopt) << text;
        // The damaged file is set aside before anything overwrites it.
        auto names = folderNames(world.folder.path());
        // rfind with position 0 tests for a prefix, so the ending of the name is left open.
        ASSERT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.rfind("extensions.json.corrupt-", 0) == 0; })) << text;
    }
}

// A list past the file's bound is refused before it is read, even one that
// would decode, and kept aside whole; one byte less is read.
TEST_F(ExtensionStoreTest, aFilePastItsBoundIsMovedAsideUnread)
{
    std::vector<InstalledExtension> list { record("aaaa", true, "/x/a") };
    std::string text = *encodeJSON(list);
    // Spaces after the JSON keep it valid, so only the size can cause the refusal. With a bound of
    // 100 and a text of 60 bytes, 41 spaces would be added, giving 101.
    std::string padded = text + std::string(ExtensionStore::maximumFileBytes + 1 - text.size(), ' ');
    writeBytes(world.filePath(), padded);
    EXPECT_TRUE(world.open().items.get().empty());
    // Stays empty if no file was set aside, and then the comparison below fails.
    std::optional<std::string> aside;
    for (const auto& name : folderNames(world.folder.path())) {
        if (name.rfind("extensions.json.corrupt-", 0) == 0)
            aside = readFile(joinPath(world.folder.path(), name));
    }
    EXPECT_EQ(aside, padded);

    // Now exactly at the bound, which is still allowed.
    padded.pop_back();
    world.close();
    writeBytes(world.filePath(), padded);
    EXPECT_EQ(world.open().items.get(), list);
}

TEST_F(ExtensionStoreTest, switchingOffSavesAndUnloadsAndSwitchingOnLoadsTheUpdatedRecord)
{
    auto a = record("aaaa", true, "/x/a");
    ExtensionStore& store = openWith({ a, record("bbbb", true, "/x/b") });
    int notified = 0;
    store.items.changed().connect([&] { ++notified; });

    store.setEnabled(a, false);
    // The signal fires before setEnabled returns, and once per switch. The unload follows on a
    // later turn, hence the wait below.
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(store.items.get()[0].enabled);
    EXPECT_NE(world.file().find(R"({"id":"aaaa","name":"Nom aaaa","enabled":false,"folder":"\/x\/a"})"), std::string::npos) << world.file();
    ASSERT_TRUE(runUntil([&] { return !world.engine.calls.empty(); }, 5));
    EXPECT_EQ(world.engine.calls, std::vector<std::string> { "unload:aaaa" });

    // A stale copy (still enabled) matches nothing.
    store.setEnabled(a, true);
    EXPECT_FALSE(store.items.get()[0].enabled);

    // The whole record has to match, including its enabled flag, so the current copy is taken from
    // the list.
    auto off = store.items.get()[0];
    store.setEnabled(off, true);
    ASSERT_TRUE(runUntil([&] { return world.engine.calls.size() >= 2; }, 5));
    EXPECT_TRUE(store.items.get()[0].enabled);
    EXPECT_EQ(world.engine.calls, (std::vector<std::string> { "unload:aaaa", "load:aaaa" }));
    ASSERT_EQ(world.engine.loaded.size(), 1u);
    // The engine must receive the record as it is after the switch, not the copy passed in, which
    // was still off.
    EXPECT_TRUE(world.engine.loaded[0].enabled);
}

TEST_F(ExtensionStoreTest, theEnableTaskFindsItsRecordByIDWhenItRuns)
{
    auto a = record("aaaa", false, "/x/a");
    auto b = record("bbbb", false, "/x/b");
    ExtensionStore& store = openWith({ a, b });

    // Enabling b, then removing a before the task runs: b moves to the
    // first place, and it is b that loads.
    store.setEnabled(b, true);
    store.remove(a);
    ASSERT_TRUE(runUntil([&] { return world.engine.calls.size() >= 2; }, 5));
    // The unload comes first although enabling was asked for earlier: remove calls the engine at
    // once, while enabling leaves its load to a task.
    EXPECT_EQ(world.engine.calls, (std::vector<std::string> { "unload:aaaa", "load:bbbb" }));

    // Enabling, then removing the only record: nothing is loaded, nothing
    // is read past the list's end.
    world.engine.calls.clear();
    auto onB = store.items.get()[0];
    store.setEnabled(onB, false);
    auto offB = store.items.get()[0];
    store.setEnabled(offB, true);
    // This copy says disabled while the list says enabled. Removal goes by id, so it still finds
    // the record.
    store.remove(offB);
    ASSERT_TRUE(runUntil([&] { return world.engine.calls.size() >= 2; }, 5));
    // No load follows the removal.
    ASSERT_TRUE(runPast(0.02));
    // One unload comes from switching off and one from the removal; the enable task finds no
    // record and does nothing.
    EXPECT_EQ(world.engine.calls, (std::vector<std::string> { "unload:bbbb", "unload:bbbb" }));
    EXPECT_TRUE(store.items.get().empty());
}

TEST_F(ExtensionStoreTest, removalDeletesOnlyAFolderStrictlyInsideExtensions)
{
    std::string inside = extensionFolder("abcd");
    std::string other = joinPath(world.folder.path(), "ExtensionsOld/x");
    ensureDirectory(other);
    std::string media = joinPath(world.folder.path(), "Media");
    ensureDirectory(media);
    std::string developer = joinPath(world.folder.path(), "my-extension");
    ensureDirectory(developer);
    // A link inside "Extensions" to a folder outside it.
    ASSERT_EQ(symlink(media.c_str(), joinPath(world.extensionsFolder(), "link").c_str()), 0);

    struct Case {
        std::string folder;
        std::string mustStay;
        bool deleted;
    };
    // Each row but the last must leave its folder alone. "ExtensionsOld" begins with the same
    // letters, so comparing the start of the path would not be enough. "../Media" and the link
    // lead outside once resolved, and the extensions folder itself, with or without a final slash,
    // is not strictly inside.
    const Case cases[] = {
        { world.extensionsFolder(), world.extensionsFolder(), false },
        { world.extensionsFolder() + "/", world.extensionsFolder(), false },
        { other, other, false },
        { joinPath(world.extensionsFolder(), "../Media"), media, false },
        { joinPath(world.extensionsFolder(), "link"), media, false },
        { developer, developer, false },
        { inside, inside, true },
    };
    for (const auto& example : cases) {
        ExtensionStore& store = openWith({ record("abcd", true, example.folder), record("keep", true, "/k") });
        store.remove(store.items.get()[0]);
        world.settle();
        // The record leaves the list even when its folder is kept.
        EXPECT_EQ(store.items.get().size(), 1u) << example.folder;
        EXPECT_EQ(store.items.get()[0].id, "keep");
        EXPECT_EQ(directoryExists(example.mustStay), !example.deleted) << example.folder;
    }
    EXPECT_TRUE(directoryExists(world.extensionsFolder()));
    EXPECT_TRUE(directoryExists(media));
    EXPECT_NE(world.file().find("keep"), std::string::npos);
    EXPECT_EQ(world.file().find("abcd"), std::string::npos);
}

TEST_F(ExtensionStoreTest, oneRemovalRemovesEveryRecordOfTheID)
{
    ExtensionStore& store = openWith({ record("dup", true, "/a"), record("other", true, "/b"), record("dup", false, "/c") });
    // The disabled copy is passed, yet the enabled one with the same id goes too, and the engine
    // is told to unload only once.
    store.remove(store.items.get()[2]);
    ASSERT_EQ(store.items.get().size(), 1u);
    EXPECT_EQ(store.items.get()[0].id, "other");
    EXPECT_EQ(world.engine.calls, std::vector<std::string> { "unload:dup" });
}

TEST_F(ExtensionStoreTest, startingLoadsTheEnabledOnesOneAfterTheOther)
{
    ExtensionStore& store = openWith({ record("a", true, "/a"), record("b", false, "/b"), record("c", true, "/c") });
    // Each load ends on a later turn; the next starts only then.
    std::vector<size_t> loadsSeenAtEachLoad;
    world.engine.onLoad = [&](const InstalledExtension&) { loadsSeenAtEachLoad.push_back(world.engine.loaded.size()); };
    bool done = false;
    store.startEnabled([&] { done = true; });
    // The first load starts within the call itself, while "c" waits until "a" has ended. "b" is
    // disabled and is passed over.
    EXPECT_EQ(world.engine.calls, std::vector<std::string> { "load:a" });
    EXPECT_TRUE(runUntil([&] { return done; }, 5));
    EXPECT_EQ(world.engine.calls, (std::vector<std::string> { "load:a", "load:c" }));
}

TEST_F(ExtensionStoreTest, withoutExtensionSupportTheListIsStillReadSwitchedAndRemoved)
{
    // Has to be set before the store is opened, which then has no engine.
    world.available = false;
    std::string inside = extensionFolder("abcd");
    ExtensionStore& store = openWith({ record("abcd", true, inside), record("efgh", true, "/e") });
    EXPECT_EQ(store.items.get().size(), 2u);
    EXPECT_EQ(store.engine(), nullptr);

    bool started = false;
    store.startEnabled([&] { started = true; });
    // The callback must run even with nothing to load, or whoever waits for the start would wait
    // forever.
    EXPECT_TRUE(started);

    store.setEnabled(store.items.get()[1], false);
    EXPECT_FALSE(store.items.get()[1].enabled);
    store.remove(store.items.get()[0]);
    world.settle();
    EXPECT_FALSE(directoryExists(inside));
    EXPECT_EQ(store.items.get().size(), 1u);
    // Nothing was ever loaded or unloaded.
    EXPECT_TRUE(world.engine.calls.empty());

    // Installing is refused with the requirement, before anything else.
    for (auto install : { +[](ExtensionStore& s) { s.installFromLink("abc"); },
             +[](ExtensionStore& s) { s.installFromFolder("/nowhere"); } }) {
        // Cleared each time, so the message checked below comes from this install and not from the
        // previous one.
        store.lastError.set(std::nullopt);
        // The unary plus turned both lambdas into plain function pointers, giving them the one
        // type the loop's list needs.
        install(store);
        EXPECT_EQ(store.lastError.get(), "Les extensions demandent WebKitGTK 2.50 ou plus récent.");
        EXPECT_EQ(store.busy.get(), std::nullopt);
    }
}

TEST_F(ExtensionStoreTest, theCapabilityIsAnsweredInOnePlace)
{
    EXPECT_TRUE(Capabilities::webExtensions());
    Capabilities::overrideWebExtensions(false);
    EXPECT_FALSE(Capabilities::webExtensions());
    // Clears the override. It belongs to no store, so one left in place could change the answer
    // for later tests.
    Capabilities::overrideWebExtensions(std::nullopt);
    EXPECT_TRUE(Capabilities::webExtensions());
}

TEST_F(ExtensionStoreTest, workFoldersLeftByAnInterruptedRunAreCleared)
{
    std::string kept = extensionFolder("abcd");
    std::string partial = extensionFolder(".abcd.partial-0123");
    std::string previous = extensionFolder(".local-x.old-4567");
    std::string hidden = extensionFolder(".hidden-by-someone");
    // No list was written, yet "abcd" stays: a folder is not cleared for being unlisted. Only
    // names with a leading dot and a ".partial-" or ".old-" mark go, and a leading dot alone is
    // not enough.
    world.open();
    world.settle();
    EXPECT_EQ(folderNames(world.extensionsFolder()), (std::vector<std::string> { ".hidden-by-someone", "abcd" }));
}

}
}
