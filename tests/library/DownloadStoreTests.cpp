/*
 * Checks DownloadStore against a real downloads.json in a temporary folder. Tests insert entries
 * made by makeItem through the store() accessor and, where a transfer is needed, hand over a
 * FakeDownload whose fixed figures reach the entry on a poll. What is written to disk is checked
 * by restart(): it destroys the store and waits for the disk queue, so the next store() call
 * starts from the file alone. Entries are listed newest first, so front() is the last one
 * inserted.
 */
#include "LibraryTestSupport.h"
#include "TestWaits.h"

#include "library/DownloadStore.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::dateAt;

// A transfer with fixed figures. The store takes ownership of it, so a cancellation is reported
// through a flag that lives in the test and can still be read once this object is gone.
class FakeDownload final : public RunningDownload {
public:
    FakeDownload(std::optional<double> fraction, int64_t bytes, bool* cancelled = nullptr)
        : fraction(fraction)
        , bytes(bytes)
        , cancelled(cancelled)
    {
    }
    std::optional<double> fractionCompleted() const override { return fraction; }
    int64_t completedBytes() const override { return bytes; }
    void cancel() override
    {
        if (cancelled)
            *cancelled = true;
    }
    // An empty value plays a transfer whose size was not announced.
    std::optional<double> fraction;
    int64_t bytes;
    // Not owned, and null when the test does not watch for cancellation; otherwise the flag must
    // outlive the last cancel() call.
    bool* cancelled;
};

// Each entry gets a random id, so equal names do not clash. The /tmp path is just text here: tests
// that need a file on disk put their own path in its place. The values are given by position and
// must follow the field order of DownloadItem.
DownloadItem makeItem(const std::string& name, DownloadItem::State state = DownloadItem::State::Active, double progress = 0)
{
    return DownloadItem { Uuid::random(), name, "/tmp/" + name, "example.org", dateAt(1767323045), state, 0, progress };
}

class DownloadStoreTest : public testing::Test {
protected:
    // The body runs before the members are destroyed, so writes still queued by the store end
    // while the folder object exists.
    ~DownloadStoreTest() override
    {
        m_store.reset();
        SerialQueue::disk().drain();
    }

    // Built on first use, so a test can put a file in place before the store is created, and
    // restart() needs no more than to drop the old one.
    DownloadStore& store()
    {
        if (!m_store)
            m_store = std::make_unique<DownloadStore>(DownloadStore::Dependencies { folder.path() });
        return *m_store;
    }
    void restart()
    {
        m_store.reset();
        // Without this wait the next store could read the file before the last save had reached
        // it.
        SerialQueue::disk().drain();
    }

    std::string filePath() const { return folder.file("downloads.json"); }

    test::TemporaryFolder folder;
    std::unique_ptr<DownloadStore> m_store;
};

// Inserts file0 to file249. The newest 200 are file249 down to file50, so file50 must be the last
// one after the reload.
TEST_F(DownloadStoreTest, aLongListIsSavedAsItsNewestTwoHundredAndReloadsAsThose)
{
    for (int index = 0; index < 250; ++index)
        store().insert(makeItem("file" + std::to_string(index), DownloadItem::State::Done, 1));
    store().save();
    // The limit of 200 applies to what is written; saving does not shorten the list in memory.
    ASSERT_EQ(store().items.get().size(), 250u);
    // Taken by value, since restart() destroys the list it comes from.
    auto newest = store().items.get().front();

    restart();
    ASSERT_EQ(store().items.get().size(), 200u);
    EXPECT_EQ(store().items.get().front(), newest);
    EXPECT_EQ(store().items.get().back().name, "file50");
}

// After a restart no transfer stands behind an Active entry, so it comes back as Failed, with its
// 0.37 and 4096 bytes unchanged.
TEST_F(DownloadStoreTest, anEntryLeftRunningByTheLastRunLoadsAsFailedWithItsProgress)
{
    auto item = makeItem("cut.zip", DownloadItem::State::Active, 0.37);
    item.bytes = 4096;
    store().insert(item);
    store().save();

    restart();
    ASSERT_EQ(store().items.get().size(), 1u);
    auto loaded = store().items.get().front();
    EXPECT_EQ(loaded.state, DownloadItem::State::Failed);
    EXPECT_DOUBLE_EQ(loaded.progress, 0.37);
    EXPECT_EQ(loaded.bytes, 4096);
}

TEST_F(DownloadStoreTest, aPrivateDownloadIsListedForTheRunAndNeverWritten)
{
    auto ordinary = makeItem("rapport.pdf", DownloadItem::State::Done, 1);
    ordinary.url = "https://example.org/rapport.pdf";
    auto hidden = makeItem("fichierpriv.bin");
    hidden.isPrivate = true;
    store().insert(ordinary);
    store().insert(hidden);
    store().save();
    // Ends the private entry after the save, so that the text read below also covers whatever
    // finishing it may write.
    store().finish(hidden.id, false);
    ASSERT_EQ(store().items.get().size(), 2u);
    EXPECT_EQ(store().items.get().front().name, "fichierpriv.bin");

    // A missing file would give an empty text and pass both searches; the reload below, which must
    // find one entry, rules that out.
    auto text = test::readAfterWrites(filePath()).value_or("");
    EXPECT_EQ(text.find("fichierpriv"), std::string::npos) << text;
    // Slashes are written as \/ in this file, so the search has to use the escaped form to be able
    // to match.
    EXPECT_EQ(text.find("example.org\\/rapport"), std::string::npos) << "the address stays in memory: " << text;
    restart();
    ASSERT_EQ(store().items.get().size(), 1u);
    EXPECT_EQ(store().items.get().front().id, ordinary.id);
}

// Inserts 200 ordinary entries and then a private one in front. Cutting to 200 before leaving out
// the private entry would save 199 and lose file0.
TEST_F(DownloadStoreTest, theFileKeepsTheNewestTwoHundredOrdinaryEntriesPastThePrivateOnes)
{
    for (int index = 0; index < 200; ++index)
        store().insert(makeItem("file" + std::to_string(index), DownloadItem::State::Done, 1));
    auto hidden = makeItem("privé.bin", DownloadItem::State::Done, 1);
    hidden.isPrivate = true;
    store().insert(hidden);
    store().save();

    restart();
    ASSERT_EQ(store().items.get().size(), 200u);
    EXPECT_EQ(store().items.get().front().name, "file199");
    EXPECT_EQ(store().items.get().back().name, "file0");
}

TEST_F(DownloadStoreTest, aFileOfAnEarlierVersionLosesItsPrivateEntriesAndAddressesAndKeepsTheRest)
{
    // As an earlier version wrote it: the address of every download, and
    // the private ones with a flag.
    std::string record = R"({"id":"%ID%","name":"%NAME%","path":"\/t\/%NAME%","source":"monsite.test","date":"2026-01-02T03:04:05Z","state":"done","bytes":3,"progress":1,)";
    // Fills in one record. The id occurs once but the name twice, in name and path, hence the
    // loop; a name that itself held %NAME% would never end it. The template stops after a comma,
    // so rest must bring at least one more key.
    auto entry = [&](const std::string& id, const std::string& name, const std::string& rest) {
        std::string text = record;
        text.replace(text.find("%ID%"), 4, id);
        while (text.find("%NAME%") != std::string::npos)
            text.replace(text.find("%NAME%"), 6, name);
        return text + rest + "}";
    };
    std::string old = "[" + entry("6F2D1C9A-7A4B-4C1E-9D0B-2E7F3A5B8C61", "fichierpriv.bin", R"("url":"http:\/\/monsite.test:52453\/fichierpriv.bin","private":true)") + ","
        + entry("7A2D1C9A-7A4B-4C1E-9D0B-2E7F3A5B8C62", "rapport.pdf", R"("url":"https:\/\/monsite.test\/rapport.pdf")") + "]";
    // Must come before the first store() call, which builds the store that reads this file.
    ASSERT_TRUE(writeAtomically(old, filePath()));

    ASSERT_EQ(store().items.get().size(), 1u);
    EXPECT_EQ(store().items.get().front().name, "rapport.pdf");
    // The address read from the old file stays usable in memory for this run, though the rewritten
    // file below no longer has it.
    EXPECT_EQ(store().items.get().front().url, "https://monsite.test/rapport.pdf");
    // Written again at once, with the record's own keys; nothing was put
    // aside as damaged.
    auto text = test::readAfterWrites(filePath()).value_or("");
    EXPECT_EQ(text, R"([{"id":"7A2D1C9A-7A4B-4C1E-9D0B-2E7F3A5B8C62","name":"rapport.pdf","path":"\/t\/rapport.pdf","source":"monsite.test","date":"2026-01-02T03:04:05Z","state":"done","bytes":3,"progress":1}])");
    EXPECT_TRUE(test::namesStartingWith(folder.path(), "downloads.json.corrupt-").empty());
}

// The three texts hold a state that is not known, a record without its source key, and something
// that is not JSON.
TEST_F(DownloadStoreTest, aDamagedFileLoadsAsAnEmptyListAndIsKeptAside)
{
    const char* damaged[] = {
        R"([{"id":"6F2D1C9A-7A4B-4C1E-9D0B-2E7F3A5B8C61","name":"a","path":"/a","source":"","date":"2026-01-02T03:04:05Z","state":"paused","bytes":0,"progress":0}])",
        R"([{"id":"6F2D1C9A-7A4B-4C1E-9D0B-2E7F3A5B8C61","name":"a","path":"/a","date":"2026-01-02T03:04:05Z","state":"done","bytes":0,"progress":1}])",
        "not json",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        // The old store goes first, so none of its writes can land after the folder is emptied.
        // Emptying it also removes the copy set aside in the previous round, so the count of 1
        // below belongs to this text.
        restart();
        for (const auto& name : test::namesStartingWith(folder.path()))
            removeRecursively(folder.file(name));
        ASSERT_TRUE(writeAtomically(text, filePath()));
        EXPECT_TRUE(store().items.get().empty());
        EXPECT_EQ(test::namesStartingWith(folder.path(), "downloads.json.corrupt-").size(), 1u);
    }
}

// With no fraction to show, the first two polls give 0.01 and 0.02, and 200 more leave the entry
// at 0.95, so it never looks finished before finish() is called.
TEST_F(DownloadStoreTest, aDownloadWithoutAnnouncedSizeCreepsAndStopsBelowTheEnd)
{
    auto item = makeItem("stream.bin");
    // A path inside the test folder, because finish() takes the final size from the file found
    // there.
    item.path = folder.file("stream.bin");
    store().insert(item);
    store().setLive(item.id, std::make_unique<FakeDownload>(std::nullopt, 123));
    store().pollOnce();
    EXPECT_DOUBLE_EQ(store().items.get().front().progress, 0.01);
    store().pollOnce();
    EXPECT_DOUBLE_EQ(store().items.get().front().progress, 0.02);
    EXPECT_EQ(store().items.get().front().bytes, 123);
    for (int tick = 0; tick < 200; ++tick)
        store().pollOnce();
    EXPECT_DOUBLE_EQ(store().items.get().front().progress, 0.95);

    // The 12 bytes of this file replace the 123 last reported by the transfer.
    ASSERT_TRUE(writeAtomically("twelve bytes", item.path));
    store().finish(item.id, true);
    auto done = store().items.get().front();
    EXPECT_EQ(done.state, DownloadItem::State::Done);
    EXPECT_DOUBLE_EQ(done.progress, 1.0);
    EXPECT_EQ(done.bytes, 12);
}

TEST_F(DownloadStoreTest, aKnownSizeGivesTheFractionDone)
{
    auto item = makeItem("sized.bin");
    store().insert(item);
    store().setLive(item.id, std::make_unique<FakeDownload>(0.4, 400));
    store().pollOnce();
    EXPECT_DOUBLE_EQ(store().items.get().front().progress, 0.4);
    EXPECT_EQ(store().items.get().front().bytes, 400);
}

// The poll brings 0.37 and 370 into the entry; finishing without success leaves them there and
// lets go of the transfer.
TEST_F(DownloadStoreTest, aFailureKeepsTheLastProgressAndBytes)
{
    auto item = makeItem("half.iso");
    store().insert(item);
    store().setLive(item.id, std::make_unique<FakeDownload>(0.37, 370));
    store().pollOnce();
    store().finish(item.id, false);
    auto failed = store().items.get().front();
    EXPECT_EQ(failed.state, DownloadItem::State::Failed);
    EXPECT_DOUBLE_EQ(failed.progress, 0.37);
    EXPECT_EQ(failed.bytes, 370);
    EXPECT_FALSE(store().isLive(item.id));
}

// No file exists at the path and no transfer was set: success still counts as Done, with a size of
// 0.
TEST_F(DownloadStoreTest, aFileMovedAwayBeforeTheEndFinishesDoneWithNoBytes)
{
    auto item = makeItem("gone.pdf");
    item.path = folder.file("gone.pdf");
    store().insert(item);
    store().finish(item.id, true);
    EXPECT_EQ(store().items.get().front().state, DownloadItem::State::Done);
    EXPECT_EQ(store().items.get().front().bytes, 0);
}

// One entry has a transfer and the other has none; cancelling must mark both as Failed and pass
// the call on where there is a transfer.
TEST_F(DownloadStoreTest, cancellingStopsTheTransferAndFailsTheEntry)
{
    auto running = makeItem("running.bin");
    auto idle = makeItem("idle.bin");
    store().insert(running);
    store().insert(idle);
    bool cancelled = false;
    store().setLive(running.id, std::make_unique<FakeDownload>(0.5, 5, &cancelled));

    store().cancel(running.id);
    store().cancel(idle.id);
    EXPECT_TRUE(cancelled);
    for (const auto& item : store().items.get())
        EXPECT_EQ(item.state, DownloadItem::State::Failed) << item.name;
}

TEST_F(DownloadStoreTest, clearingKeepsOnlyTheRunningEntriesInTheirOrder)
{
    using State = DownloadItem::State;
    // Listed newest first these are d3, r2, d2, f1, r1, d1, so dropping the Done and Failed ones
    // leaves r2 before r1.
    for (auto [name, state] : std::vector<std::pair<std::string, State>> { { "d1", State::Done }, { "r1", State::Active }, { "f1", State::Failed }, { "d2", State::Done }, { "r2", State::Active }, { "d3", State::Done } })
        store().insert(makeItem(name, state));
    store().clear();
    std::vector<std::string> names;
    for (const auto& item : store().items.get())
        names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string> { "r2", "r1" }));
}

// The bound is inclusive: the entry dated exactly 2000 goes and the one at 1000 stays. The running
// one is newer than the bound and stays because of its state.
TEST_F(DownloadStoreTest, clearingSinceADateKeepsTheOlderEntriesAndTheRunningOnes)
{
    using State = DownloadItem::State;
    auto dated = [](const std::string& name, State state, int64_t seconds) {
        auto item = makeItem(name, state);
        item.date = dateAt(seconds);
        return item;
    };
    store().insert(dated("old", State::Done, 1000));
    store().insert(dated("edge", State::Failed, 2000));
    store().insert(dated("running", State::Active, 3000));
    store().insert(dated("new", State::Done, 3000));
    store().clear(dateAt(2000));
    std::vector<std::string> names;
    for (const auto& item : store().items.get())
        names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string> { "running", "old" }));
}

TEST_F(DownloadStoreTest, overallProgressIsTheMeanOfTheRunningEntries)
{
    // With nothing running there is no mean to take, and the result is 1.
    EXPECT_DOUBLE_EQ(store().overallProgress(), 1.0);
    store().insert(makeItem("a", DownloadItem::State::Active, 0.2));
    store().insert(makeItem("b", DownloadItem::State::Active, 0.6));
    store().insert(makeItem("c", DownloadItem::State::Done, 1.0));
    // (0.2 + 0.6) / 2 = 0.4; counting the finished entry as well would give 0.6. The tolerance
    // allows for binary rounding.
    EXPECT_NEAR(store().overallProgress(), 0.4, 1e-12);
}

TEST_F(DownloadStoreTest, pollingRunsOneTimerThatStopsOnceNothingRuns)
{
    auto item = makeItem("tick.bin");
    store().insert(item);
    // With no fraction, a tick moves the progress above 0, which is how the wait below notices the
    // timer.
    store().setLive(item.id, std::make_unique<FakeDownload>(std::nullopt, 0));
    store().startPolling();
    store().startPolling();
    ASSERT_TRUE(test::runUntil([&] { return store().items.get().front().progress > 0; }, 5));
    store().finish(item.id, true);
    // Nothing here asks the polling to stop; it has to end by itself once the entry is finished.
    ASSERT_TRUE(test::runUntil([&] { return !store().isPolling(); }, 5));
    double progress = store().items.get().front().progress;
    ASSERT_TRUE(test::runPast(0.6));
    EXPECT_DOUBLE_EQ(store().items.get().front().progress, progress);
}

}
}
