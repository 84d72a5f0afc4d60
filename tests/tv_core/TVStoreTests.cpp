// The channel store on real files in a temporary folder: first start,
// damaged and unsafe files set aside, the channel operations and the recents.
#include "TVCoreTestSupport.h"
#include "TestWaits.h"

#include "storage/SaveJSON.h"
#include "tv/TVStore.h"

#include <gtest/gtest.h>

#include <set>

namespace vantrel {
namespace {

using test::dateAt;
using test::makeURL;

// Runs the channel store against real files: a test may put a file in the folder first, then lets
// store() load it, changes the list and looks at both memory and disk. The store is made at the
// first call of store(), so files meant for loading must be written before that, or be followed by
// reopen(). Saves go through the shared disk queue, which has to be drained before a file is read
// or declared absent. The clock belongs to the fixture, and a test can move it between calls.
class TVStoreTest : public testing::Test {
protected:
    // The store goes first, then the queue is drained, so no write is left when the temporary
    // folder is removed after this body.
    ~TVStoreTest() override
    {
        m_store.reset();
        SerialQueue::disk().drain();
    }

    // The reference holds until the next reopen(), which destroys this store and makes another.
    TVStore& store()
    {
        if (!m_store)
            m_store = std::make_unique<TVStore>(TVStore::Dependencies { folder.path(), [this] { return clock; } });
        return *m_store;
    }

    // Starts again from the files, as the next launch does.
    TVStore& reopen()
    {
        m_store.reset();
        // The new store must find on disk what the old one had queued; without the wait it could
        // load the text from before the last change.
        SerialQueue::disk().drain();
        return store();
    }

    std::string channelsPath() const { return folder.file("tv-channels.json"); }
    std::string recentsPath() const { return folder.file("tv-recents.json"); }
    // ASSERT_TRUE leaves only this helper when it fails; the calling test is marked as failed but
    // goes on.
    void writeChannels(const std::string& text) const { ASSERT_TRUE(writeAtomically(text, channelsPath())); }

    std::vector<std::string> ids() { return idsOf(store().channels.get()); }
    static std::vector<std::string> idsOf(const std::vector<TVChannel>& channels)
    {
        std::vector<std::string> list;
        for (const auto& channel : channels)
            list.push_back(channel.id);
        return list;
    }
    // An absent file, one that does not decode and a stored "[]" all give an empty list here.
    // Where the difference matters, the tests also reopen the store or look at the text.
    std::vector<std::string> fileIDs() const
    {
        return idsOf(decodeTVChannels(test::readAfterWrites(channelsPath()).value_or("")).value_or(std::vector<TVChannel>()));
    }

    test::TemporaryFolder folder;
    Date clock { dateAt(1767323045) };
    // A pointer, so that reopen() can destroy the store and build another in the middle of a test.
    std::unique_ptr<TVStore> m_store;
};

// Key order, the escaped slashes and the lack of spaces match what the store writes, because some
// tests compare the whole file with this text. The id is pasted in as it is, so a caller writes it
// already escaped for JSON.
std::string channelJSON(const std::string& id, bool withEnabled = true)
{
    return "{\"id\":\"" + id + "\",\"name\":\"" + id + "\",\"url\":\"https:\\/\\/" + id + ".example\\/\",\"start\":\"#112233\",\"end\":\"#000000\""
        + (withEnabled ? ",\"enabled\":true" : "") + "}";
}

TEST_F(TVStoreTest, aFirstStartSeedsSixteenChannelsTenEnabledAndWritesNothing)
{
    const auto& channels = store().channels.get();
    ASSERT_EQ(channels.size(), 16u);
    EXPECT_EQ(store().enabledChannels().size(), 10u);
    // The enabled channels are exactly the first ten of the list, from "youtube" at 0 to "appletv"
    // at 9.
    for (size_t index = 0; index < channels.size(); ++index)
        EXPECT_EQ(channels[index].enabled, index < 10) << channels[index].id;
    EXPECT_EQ(channels[0].id, "youtube");
    EXPECT_EQ(channels[5].url.absoluteString(), "https://www.arte.tv/fr/");
    EXPECT_EQ(channels[9].id, "appletv");
    EXPECT_EQ(channels[10].id, "max");
    EXPECT_EQ(channels[15].start, "#F59E0B");
    EXPECT_EQ(channels[15].end, "#3D1407");
    EXPECT_FALSE(channels[0].logoPath);
    EXPECT_TRUE(store().recents.get().empty());

    // Without the wait, a write still in the queue would go unnoticed by the two checks below.
    SerialQueue::disk().drain();
    EXPECT_FALSE(fileExists(channelsPath()));
    EXPECT_FALSE(fileExists(recentsPath()));

    // The seeded list reaches the file with the first change of channels.
    store().moveChannel("netflix", "youtube");
    EXPECT_EQ(fileIDs().size(), 16u);
    EXPECT_EQ(fileIDs().front(), "netflix");
}

TEST_F(TVStoreTest, everyCatalogueHomePageIsHttpsOnTheServicesOwnHost)
{
    const auto& services = TVService::all();
    ASSERT_EQ(services.size(), 16u);
    std::set<std::string> hosts;
    for (const auto& service : services) {
        EXPECT_EQ(service.url.scheme(), "https") << service.id;
        ASSERT_TRUE(service.url.host()) << service.id;
        // The set drops repeats, so sixteen hosts at the end mean that no two services share one.
        hosts.insert(*service.url.host());
        std::string origin = "https://" + *service.url.host();
        // Only arte has a path after its host; the other addresses end with the host, without even
        // a slash.
        EXPECT_EQ(service.url.absoluteString(), service.id == "arte" ? origin + "/fr/" : origin) << service.id;
        // Seven characters, as in "#F59E0B".
        EXPECT_EQ(service.colors[0].size(), 7u);
    }
    EXPECT_EQ(hosts.size(), 16u);
    EXPECT_EQ(TVStore::musicServiceIDs(), (std::set<std::string> { "spotify", "deezer", "youtube" }));
}

TEST_F(TVStoreTest, anEmptyListStaysEmpty)
{
    // A list the user has emptied is valid: it must neither be seeded again, as an absent file is,
    // nor be set aside as damaged.
    writeChannels("[]");
    EXPECT_TRUE(store().channels.get().empty());
    EXPECT_TRUE(store().enabledChannels().empty());
    EXPECT_TRUE(test::namesStartingWith(folder.path(), "tv-channels.json.corrupt-").empty());
}

TEST_F(TVStoreTest, aDamagedOrUnsafeChannelFileIsSetAsideAndTheCatalogueSeedsAgain)
{
    struct Case {
        const char* name;
        std::string text;
    };
    // One bad channel condemns the whole file: in the first and fifth cases "mine" is well formed,
    // and still the sixteen catalogue channels take over.
    const std::vector<Case> cases {
        { "a channel lacking \"enabled\"", "[" + channelJSON("mine") + "," + channelJSON("other", false) + "]" },
        { "an empty address", "[{\"id\":\"a\",\"name\":\"A\",\"url\":\"\",\"start\":\"#000000\",\"end\":\"#000000\",\"enabled\":true}]" },
        { "text that is not JSON", "[{\"id\":" },
        { "an empty id", "[" + channelJSON("") + "]" },
        { "an id holding a slash", "[" + channelJSON("mine") + "," + channelJSON("a\\/b") + "]" },
        { "an id that climbs out", "[" + channelJSON("..") + "]" },
        { "an id holding two dots", "[" + channelJSON("x..y") + "]" },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Each case has its own folder, so the count of files set aside starts from zero.
        test::TemporaryFolder caseFolder;
        std::string path = caseFolder.file("tv-channels.json");
        ASSERT_TRUE(writeAtomically(item.text, path));
        {
            // The inner block ends this store before the last drain, and the folder is removed
            // only after that.
            TVStore fresh({ caseFolder.path(), [this] { return clock; } });
            EXPECT_EQ(fresh.channels.get().size(), 16u);
            auto aside = test::namesStartingWith(caseFolder.path(), "tv-channels.json.corrupt-");
            ASSERT_EQ(aside.size(), 1u);
            // The copy keeps the damaged text to the byte, so nothing the user had is lost when
            // the catalogue takes its place.
            EXPECT_EQ(readFile(caseFolder.file(aside[0])), item.text);

            // The first save replaces the file; the copy set aside stays.
            fresh.moveChannel("youtube", "netflix");
            SerialQueue::disk().drain();
            EXPECT_EQ(decodeTVChannels(readFile(path).value_or("")).value_or(std::vector<TVChannel>()).size(), 16u);
            EXPECT_EQ(readFile(caseFolder.file(aside[0])), item.text);
        }
        SerialQueue::disk().drain();
    }
}

TEST_F(TVStoreTest, aDamagedRecentsFileIsSetAsideBeforeTheFirstSave)
{
    // Well-formed JSON, but the entry has no date.
    std::string damaged = "[{\"title\":\"A\",\"url\":\"https:\\/\\/a.example\\/\"}]";
    ASSERT_TRUE(writeAtomically(damaged, recentsPath()));
    EXPECT_TRUE(store().recents.get().empty());
    auto aside = test::namesStartingWith(folder.path(), "tv-recents.json.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    store().addRecent("B", makeURL("https://b.example/"), std::nullopt, std::nullopt);
    SerialQueue::disk().drain();
    EXPECT_EQ(readFile(folder.file(aside[0])), damaged);
    // Only "B" is in the new file; the entry from the damaged one is not carried over.
    EXPECT_EQ(decodeTVRecents(readFile(recentsPath()).value_or("")).value_or(std::vector<TVRecent>()).size(), 1u);
}

TEST_F(TVStoreTest, moveChannelPutsTheChannelJustBeforeItsTarget)
{
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::string> expected;
        bool saves;
    };
    // The channel is taken out first and then put before the target: A onto C leaves B, C, D and
    // gives B, A, C, D. An unknown target sends it to the end, as with B onto Z. An unknown
    // channel, or one dropped on itself, changes nothing.
    const std::vector<Case> cases {
        { "A", "C", { "B", "A", "C", "D" }, true },
        { "D", "B", { "A", "D", "B", "C" }, true },
        { "B", "Z", { "A", "C", "D", "B" }, true },
        { "D", "A", { "D", "A", "B", "C" }, true },
        { "A", "B", { "A", "B", "C", "D" }, true },
        { "Z", "A", { "A", "B", "C", "D" }, false },
        { "C", "C", { "A", "B", "C", "D" }, false },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(std::string(item.from) + " onto " + item.to);
        writeChannels("[" + channelJSON("A") + "," + channelJSON("B") + "," + channelJSON("C") + "," + channelJSON("D") + "]");
        // The store of the previous round still holds its own list in memory, so the file just
        // written counts only after a reopen.
        reopen().moveChannel(item.from, item.to);
        EXPECT_EQ(ids(), item.expected);
        // Also keeps a late save of this round from landing on the text the next round writes.
        SerialQueue::disk().drain();
        // An unchanged list is not written: the file keeps the text put there.
        auto text = readFile(channelsPath()).value_or("");
        if (item.saves)
            EXPECT_EQ(fileIDs(), item.expected);
        else
            EXPECT_EQ(text, "[" + channelJSON("A") + "," + channelJSON("B") + "," + channelJSON("C") + "," + channelJSON("D") + "]");
    }
}

TEST_F(TVStoreTest, updateAndRemoveActOnTheStoredIdOnly)
{
    writeChannels("[" + channelJSON("A") + "," + channelJSON("B") + "]");
    auto edited = store().channels.get()[1];
    edited.name = "Bis";
    edited.enabled = false;
    // The stored channel is found by its id, and the edited copy takes its place in the list.
    store().updateChannel(edited);
    EXPECT_EQ(store().channels.get()[1].name, "Bis");
    EXPECT_EQ(store().enabledChannels().size(), 1u);
    // Reads the new name back from the file, not from memory.
    EXPECT_EQ(reopen().channels.get()[1].name, "Bis");

    // An unknown id changes and writes nothing; so do ids that cannot be
    // file names.
    ASSERT_TRUE(writeAtomically("[" + channelJSON("A") + "]", channelsPath()));
    // Loads the list with A alone, so that B, saved above, is no longer known.
    reopen();
    for (const char* id : { "Z", "", "../A", "A/..", ".." }) {
        auto stranger = edited;
        stranger.id = id;
        store().updateChannel(stranger);
    }
    SerialQueue::disk().drain();
    // Compares the text itself, so that a save would have to reproduce it exactly to go unseen.
    EXPECT_EQ(readFile(channelsPath()), "[" + channelJSON("A") + "]");
    EXPECT_EQ(ids(), std::vector<std::string> { "A" });

    // Removing a channel that is not stored still rewrites the list (in the
    // compact stored form).
    ASSERT_TRUE(writeAtomically("[ " + channelJSON("A") + " ]", channelsPath()));
    // The edited channel is B, which this file does not hold. The spaces inside the brackets are
    // what shows the rewrite: they are gone afterwards.
    reopen().removeChannel(edited);
    EXPECT_EQ(fileIDs(), std::vector<std::string> { "A" });
    EXPECT_EQ(readFile(channelsPath()), "[" + channelJSON("A") + "]");
    store().removeChannel(store().channels.get()[0]);
    EXPECT_TRUE(fileIDs().empty());
    // An absent or damaged file would bring back the sixteen catalogue channels, so an empty list
    // here shows that "[]" was stored.
    EXPECT_TRUE(reopen().channels.get().empty());
}

TEST_F(TVStoreTest, addChannelRefusesUnsafeAndTakenIds)
{
    auto channel = store().channels.get()[0];
    // The channel is a copy of the first one in the list, so its id is already taken.
    EXPECT_FALSE(store().addChannel(channel));
    for (const char* id : { "", "a/b", "..", "x..y" }) {
        channel.id = id;
        EXPECT_FALSE(store().addChannel(channel)) << id;
    }
    EXPECT_EQ(store().channels.get().size(), 16u);
    SerialQueue::disk().drain();
    // The seeded list is not saved by itself, so an absent file shows that no refused channel
    // caused a write.
    EXPECT_FALSE(fileExists(channelsPath()));

    channel.id = "6A1F0C1E-2B7D-4F11-9C35-1D2E3F405162";
    channel.name = "Ma chaîne";
    EXPECT_TRUE(store().addChannel(channel));
    // A new channel goes to the end of the list, in the file as well.
    EXPECT_EQ(fileIDs().back(), channel.id);
}

TEST_F(TVStoreTest, artworkIsSearchedOncePerIdUntilTheChannelIsUpdated)
{
    std::vector<std::string> searches;
    // The task is static, shared by every store, and this one captures a local variable by
    // reference. It is therefore replaced by an empty one before the test ends.
    TVStore::setArtworkTask([&](TVChannel channel, TVStore&) { searches.push_back(channel.id); });
    auto channel = store().channels.get()[0];
    // Ten requests in all; icon() and backdrop() share the one search, which is counted by channel
    // id.
    for (int index = 0; index < 5; ++index) {
        EXPECT_FALSE(store().icon(channel));
        EXPECT_FALSE(store().backdrop(channel));
    }
    // Leaves a short while for searches to run, so that a second one would show up in the list.
    ASSERT_TRUE(test::runPast(0.05));
    EXPECT_EQ(searches, std::vector<std::string> { "youtube" });
    // The channel is unchanged and neither icon() nor backdrop() is called again: the update alone
    // brings the second search.
    store().updateChannel(channel);
    ASSERT_TRUE(test::runPast(0.05));
    EXPECT_EQ(searches, (std::vector<std::string> { "youtube", "youtube" }));
    TVStore::setArtworkTask({});
}

TEST_F(TVStoreTest, recentsDropDuplicatesKeepTwentyAndStoreWholeSecondsInUTC)
{
    // Three quarters of a second past the whole second, so that cutting (05) and rounding (06)
    // give different texts in the file.
    clock = dateAt(1767323045) + std::chrono::milliseconds(750);
    store().addRecent("Direct", makeURL("https://arte.example/direct"), std::string("arte"), std::string("tv-a.jpg"));
    store().addRecent("Autre", makeURL("https://arte.example/autre"), std::string("arte"), std::nullopt);
    // The same address replaces the older entry and comes first.
    store().addRecent("Direct bis", makeURL("https://arte.example/direct"), std::string("arte"), std::nullopt);
    ASSERT_EQ(store().recents.get().size(), 2u);
    EXPECT_EQ(store().recents.get()[0].title, "Direct bis");
    // Another address with the same channel and title collapses too.
    store().addRecent("Autre", makeURL("https://arte.example/autre-2"), std::string("arte"), std::nullopt);
    ASSERT_EQ(store().recents.get().size(), 2u);
    // The newer entry wins: its address replaces the one kept for the same channel and title.
    EXPECT_EQ(store().recents.get()[0].url.absoluteString(), "https://arte.example/autre-2");
    // Without a channel id only the address matches.
    store().addRecent("Autre", makeURL("https://x.example/"), std::nullopt, std::nullopt);
    store().addRecent("Autre", makeURL("https://y.example/"), std::nullopt, std::nullopt);
    // The two entries of arte and these two, which share a title but have no channel.
    EXPECT_EQ(store().recents.get().size(), 4u);

    auto text = test::readAfterWrites(recentsPath()).value_or("");
    EXPECT_NE(text.find("\"date\":\"2026-01-02T03:04:05Z\""), std::string::npos) << text;
    // What the next launch reads is what was kept.
    auto kept = store().recents.get();
    // The list is compared through a copy, as reopen() destroys the store that held it. They match
    // because the kept date has already lost its 750 milliseconds, not just the written one.
    EXPECT_EQ(reopen().recents.get(), kept);
    EXPECT_EQ(store().recents.get()[0].date, dateAt(1767323045));

    for (int index = 0; index < 30; ++index) {
        // The store asks the fixture's clock at each call, so moving the member is enough to give
        // each page its own date.
        clock += std::chrono::minutes(1);
        store().addRecent("Page " + std::to_string(index), makeURL("https://p.example/" + std::to_string(index)), std::nullopt, std::nullopt);
    }
    const auto& recents = store().recents.get();
    // The 4 earlier entries and 30 pages make 34; the limit of twenty leaves pages 29 down to 10,
    // newest first.
    ASSERT_EQ(recents.size(), 20u);
    EXPECT_EQ(recents.front().title, "Page 29");
    EXPECT_EQ(recents.back().title, "Page 10");
    EXPECT_EQ(reopen().recents.get().size(), 20u);
}

TEST_F(TVStoreTest, thumbnailsHaveStableNamesAndGoWithTheirLastRecent)
{
    const std::string address = "https://p.example/film";
    const auto name = TVStore::thumbnailName(address);
    EXPECT_EQ(name, TVStore::thumbnailName(address));
    EXPECT_NE(name, TVStore::thumbnailName(address + "2"));
    EXPECT_TRUE(name.starts_with("tv-") && name.ends_with(".jpg")) << name;
    // The search starts after "tv-", and the first other character must be the dot of ".jpg", four
    // from the end. The name therefore holds no slash or further dot, whatever the address
    // contains.
    EXPECT_EQ(name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz", 3), name.size() - 4) << name;

    const std::string media = store().mediaFolderPath();
    ensureDirectory(media);
    // Writes the picture and returns its name. As an argument of addRecent() it runs before the
    // call, so the file is there when the recent takes it over.
    auto writeThumb = [&](const std::string& page) {
        auto thumb = TVStore::thumbnailName(page);
        EXPECT_TRUE(writeAtomically("jpeg", joinPath(media, thumb)));
        return thumb;
    };
    // A file of the folder that no recent names is never touched.
    ASSERT_TRUE(writeAtomically("other", joinPath(media, "tv-youtube-og.img")));

    // Twenty-one pages: twenty recents, twenty files.
    for (int index = 0; index < 21; ++index) {
        // All pages share the title "Page", but without a channel only the address counts, so they
        // stay separate entries.
        auto page = "https://p.example/" + std::to_string(index);
        store().addRecent("Page", makeURL(page), std::nullopt, writeThumb(page));
    }
    EXPECT_EQ(store().recents.get().size(), 20u);
    EXPECT_EQ(test::namesStartingWith(media, "tv-").size(), 21u); // + the other file
    // The twenty-first page pushed out page 0, the oldest, and its picture went with it.
    EXPECT_FALSE(fileExists(joinPath(media, TVStore::thumbnailName("https://p.example/0"))));

    // The same page again replaces its entry and keeps its own, overwritten
    // picture; a replaced entry with another picture loses it.
    store().addRecent("Page", makeURL("https://p.example/20"), std::nullopt, writeThumb("https://p.example/20"));
    // The replaced entry and the new one name the same file, so dropping the old entry must not
    // delete it.
    EXPECT_TRUE(fileExists(joinPath(media, TVStore::thumbnailName("https://p.example/20"))));
    // The new entry has no picture, so no recent names the old file any more and it is removed.
    store().addRecent("Page", makeURL("https://p.example/19"), std::nullopt, std::nullopt);
    EXPECT_FALSE(fileExists(joinPath(media, TVStore::thumbnailName("https://p.example/19"))));
    EXPECT_TRUE(fileExists(joinPath(media, "tv-youtube-og.img")));
}

TEST_F(TVStoreTest, aThumbnailReadFromTheFileIsAPlainNameOrNothing)
{
    ASSERT_TRUE(writeAtomically("secret", folder.file("victim.jpg")));
    std::vector<TVRecent> stored;
    for (const char* thumb : { "../victim.jpg", "/etc/passwd", "..", "a/b.jpg", "tv-abc.jpg" })
        stored.push_back(TVRecent { "T", makeURL(std::string("https://p.example/") + std::to_string(stored.size())), std::nullopt, dateAt(1), thumb });
    // Writes the file directly instead of calling addRecent(), so the names reach the store by way
    // of loading.
    ASSERT_TRUE(writeAtomically(encodeJSON(stored).value_or(""), recentsPath()));
    const auto& recents = store().recents.get();
    // A bad thumbnail name costs the entry only its picture; all five recents stay, unlike a
    // channel file, where one bad id rejects the whole list.
    ASSERT_EQ(recents.size(), 5u);
    for (size_t index = 0; index < 4; ++index)
        EXPECT_FALSE(recents[index].thumb) << index;
    EXPECT_EQ(recents[4].thumb.value_or(""), "tv-abc.jpg");
    // Trimming them all away deletes nothing outside the media folder.
    for (int index = 0; index < 20; ++index)
        store().addRecent("N", makeURL("https://n.example/" + std::to_string(index)), std::nullopt, std::nullopt);
    // The twenty new pages fill the list, so all five stored recents have been dropped by now, the
    // one with "../victim.jpg" included.
    EXPECT_TRUE(fileExists(folder.file("victim.jpg")));
}

}
}
