/*
 * Checks the history store: which visits enter its list, how late titles, removals and searches
 * treat it, and what reaches the file. Tests change the list through the store or assign it whole
 * through `entries`, then look at the list, the search results, the signals and the pending save.
 * For the file, saveAndWait() flushes the save and drains the disk queue, and a second store on
 * the same folder reads the result back. A store reads its file when it is built, so a test that
 * prepares one must do so before its first call of store().
 */
#include "TestSupport.h"

#include "library/HistoryStore.h"
#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "storage/StoredLimits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace vantrel;

namespace {

Date at(int64_t secondsSince1970)
{
    return Date(std::chrono::seconds(secondsSince1970));
}

// The text must be an address that parses: the result is dereferenced without a check.
Url url(const std::string& text)
{
    return *Url::parse(text);
}

// A store in its own folder with a clock the test moves by hand.
class HistoryStoreTest : public testing::Test {
protected:
    HistoryStore& store()
    {
        // Built on first use, which lets a test put a file in the folder beforehand. The clock
        // reads m_now at each call, so changing that field is enough to move the time.
        if (!m_store)
            m_store = std::make_unique<HistoryStore>(HistoryStore::Dependencies { m_folder.path(), [this] { return m_now; } });
        return *m_store;
    }

    // The urls of the list, newest first, joined by spaces.
    std::string urls() const
    {
        // Reads m_store directly, so store() must have been called before.
        std::string text;
        for (const auto& entry : m_store->entries.get())
            text += (text.empty() ? "" : " ") + entry.url.absoluteString();
        return text;
    }

    // Entries in the list's own order, newest first: index 0 is dated 1700000000 and each next one
    // is a second older. The ids are random, so two calls with the same count give lists that are
    // not equal.
    std::vector<HistoryEntry> manyEntries(size_t count) const
    {
        std::vector<HistoryEntry> list;
        list.reserve(count);
        for (size_t index = 0; index < count; ++index)
            list.push_back({ Uuid::random(), url("https://site.example/" + std::to_string(index)), "Page", at(1700000000 - static_cast<int64_t>(index)) });
        return list;
    }

    std::string filePath() const { return m_folder.file(HistoryStore::fileName); }

    // Finds the copies by the start of their name, as the rest of it differs from copy to copy.
    // Their order is that of the folder, which is not defined.
    std::vector<std::string> setAsideCopies() const
    {
        std::vector<std::string> copies;
        for (const auto& item : std::filesystem::directory_iterator(m_folder.path())) {
            if (item.path().filename().string().starts_with("history.json.corrupt-"))
                copies.push_back(item.path().string());
        }
        return copies;
    }

    void writeFile(const std::string& text) const { ASSERT_TRUE(writeAtomically(text, filePath())); }

    // The flush ends the pause and hands the write to the disk queue; the drain waits for it.
    // After the flush alone the file might not be there yet.
    void saveAndWait()
    {
        m_store->saver.flush();
        SerialQueue::disk().drain();
    }

    test::TemporaryFolder m_folder;
    Date m_now { at(1767323045) };
    // Declared last, so the store is destroyed while the folder and the clock's m_now still exist.
    std::unique_ptr<HistoryStore> m_store;
};

TEST_F(HistoryStoreTest, onlyWebAddressesWrittenInLowerCaseAreRecorded)
{
    struct Case {
        const char* address;
        bool recorded;
    };
    const Case cases[] = {
        { "http://a.example/", true },
        { "https://a.example/page?q=1", true },
        { "HTTP://a.example/", false },
        { "about:blank", false },
        { "file:///tmp/page.html", false },
        { "data:text/html,hello", false },
        { "ftp://a.example/file", false },
    };
    for (const auto& test : cases) {
        // A new store for each case, though in the same folder. The cancel at the end keeps a
        // recorded visit from being written there, where the next case's store would read it and
        // start with one entry too many.
        HistoryStore fresh({ m_folder.path(), [this] { return m_now; } });
        fresh.recordVisit(url(test.address), "Titre");
        EXPECT_EQ(fresh.entries.get().size(), test.recorded ? 1u : 0u) << test.address;
        EXPECT_EQ(fresh.saver.hasPending(), test.recorded) << test.address;
        fresh.saver.cancel();
    }
}

TEST_F(HistoryStoreTest, revisitingTheNewestPageOnlyRenamesItsEntry)
{
    store().recordVisit(url("https://a.example/"), "Premier");
    // A copy, not a reference, because the second visit changes this very entry and the old id and
    // date are needed for comparison.
    HistoryEntry first = store().entries.get().front();
    // The clock moves on, so an unchanged date shows that the first visit's date was kept and not
    // that both visits fell on the same moment.
    m_now += std::chrono::hours(1);
    store().recordVisit(url("https://a.example/"), "Second");

    ASSERT_EQ(store().entries.get().size(), 1u);
    const auto& entry = store().entries.get().front();
    EXPECT_EQ(entry.title, "Second");
    EXPECT_EQ(entry.id, first.id);
    EXPECT_EQ(entry.date, first.date);
    EXPECT_TRUE(store().saver.hasPending());
}

TEST_F(HistoryStoreTest, onlyTheNewestEntryIsComparedWithANewVisit)
{
    store().recordVisit(url("https://a.example/"), "A");
    store().recordVisit(url("https://b.example/"), "B");
    store().recordVisit(url("https://a.example/"), "A");
    // The older entry for the same address is neither merged nor moved to the front.
    EXPECT_EQ(urls(), "https://a.example/ https://b.example/ https://a.example/");
}

TEST_F(HistoryStoreTest, aLateTitleGoesToItsPageAmongTheNewestVisits)
{
    // A page recorded before its title came; other tabs recorded visits
    // since.
    store().recordVisit(url("https://a.example/"), "a.example");
    HistoryEntry visit = store().entries.get().front();
    m_now += std::chrono::seconds(2);
    store().recordVisit(url("https://b.example/"), "B");
    store().recordVisit(url("https://c.example/"), "C");
    // Drops the save the visits asked for, so that the pending one checked below can only come
    // from giveTitle().
    store().saver.cancel();

    // The last argument is how many of the newest entries are looked at. The page is third, well
    // within 32.
    EXPECT_TRUE(store().giveTitle(url("https://a.example/"), "Alpha", 32));
    const auto& list = store().entries.get();
    EXPECT_EQ(urls(), "https://c.example/ https://b.example/ https://a.example/") << "the order stays";
    EXPECT_EQ(list[2].title, "Alpha");
    EXPECT_EQ(list[2].id, visit.id);
    EXPECT_EQ(list[2].date, visit.date);
    EXPECT_TRUE(store().saver.hasPending());
    EXPECT_EQ(store().search("alpha", 5).size(), 1u);

    // Out of reach, or never recorded: nothing changes.
    store().saver.cancel();
    // The page stands at index 2, and a reach of 2 covers only indexes 0 and 1.
    EXPECT_FALSE(store().giveTitle(url("https://a.example/"), "Trop tard", 2));
    EXPECT_FALSE(store().giveTitle(url("https://absent.example/"), "Absent", 32));
    EXPECT_EQ(store().entries.get()[2].title, "Alpha");
    EXPECT_FALSE(store().saver.hasPending());
}

TEST_F(HistoryStoreTest, aLateTitleGoesToTheNewestVisitOfItsPage)
{
    store().recordVisit(url("https://a.example/"), "Ancienne");
    store().recordVisit(url("https://b.example/"), "B");
    store().recordVisit(url("https://a.example/"), "a.example");
    // The address is at indexes 0 and 2; the search starts with the newest and stops at the first
    // match.
    EXPECT_TRUE(store().giveTitle(url("https://a.example/"), "Nouvelle", 32));
    const auto& list = store().entries.get();
    EXPECT_EQ(list[0].title, "Nouvelle");
    EXPECT_EQ(list[2].title, "Ancienne");
    store().saver.cancel();
}

TEST_F(HistoryStoreTest, aNewVisitOnAFullListDropsTheOldest)
{
    store().entries.set(manyEntries(HistoryStore::maximumEntries));
    store().recordVisit(url("https://new.example/"), "Nouveau");
    const auto& list = store().entries.get();
    ASSERT_EQ(list.size(), HistoryStore::maximumEntries);
    EXPECT_EQ(list.front().url.absoluteString(), "https://new.example/");
    // The full list ended with number 3999. The new visit pushes that one out, so the last is now
    // 3998, which also fixes maximumEntries at 4000.
    EXPECT_EQ(list.back().url.absoluteString(), "https://site.example/3998");
}

TEST_F(HistoryStoreTest, anImportedLongListIsCutOnlyByTheNextNewVisit)
{
    // Assigning the list directly does not cut it, even at 10000 entries.
    store().entries.set(manyEntries(10000));
    // This is the address of the newest entry, so the visit only renames it and the length stays
    // as it is.
    store().recordVisit(url("https://site.example/0"), "Renommé");
    EXPECT_EQ(store().entries.get().size(), 10000u);
    EXPECT_EQ(store().entries.get().front().title, "Renommé");

    // A real new visit brings the list to 10001 and then cuts it to the maximum, which drops 6001
    // entries at once.
    store().recordVisit(url("https://other.example/"), "Autre");
    EXPECT_EQ(store().entries.get().size(), HistoryStore::maximumEntries);
}

TEST_F(HistoryStoreTest, removeTakesEveryEntryWithTheIdAndSavesEvenWhenNothingMatched)
{
    auto list = manyEntries(3);
    // The list is now 0, 1, 2, 1, with the same id twice.
    list.push_back(list[1]);
    store().entries.set(list);
    store().remove(list[1].id);
    EXPECT_EQ(urls(), "https://site.example/0 https://site.example/2");
    // Clears the save asked for by the first removal, so the next check concerns the second alone.
    store().saver.cancel();

    store().remove(Uuid::random());
    EXPECT_EQ(store().entries.get().size(), 2u);
    EXPECT_TRUE(store().saver.hasPending());
}

TEST_F(HistoryStoreTest, clearingFromACutOffKeepsOnlyOlderEntries)
{
    store().entries.set({
        { Uuid::random(), url("https://new.example/"), "", at(2000) },
        { Uuid::random(), url("https://edge.example/"), "", at(1000) },
        { Uuid::random(), url("https://old.example/"), "", at(999) },
    });
    store().clear(at(5000));
    EXPECT_EQ(store().entries.get().size(), 3u) << "a future cut-off removes nothing";
    EXPECT_TRUE(store().saver.hasPending()) << "but still saves";

    // The cut-off itself belongs to what is removed: the entry at 1000 goes and the one at 999
    // stays.
    store().clear(at(1000));
    EXPECT_EQ(urls(), "https://old.example/");

    // Without a cut-off the whole list goes.
    store().clear();
    EXPECT_TRUE(store().entries.get().empty());
}

TEST_F(HistoryStoreTest, searchFindsTitlesAndAddressesInAnyCaseOncePerAddress)
{
    // The first and third entries share an address but not a title, and the last has its accented
    // capitals only in the address.
    store().entries.set({
        { Uuid::random(), url("https://news.example/Article"), "Le Monde d'Été", at(5) },
        { Uuid::random(), url("https://shop.example/"), "Boutique", at(4) },
        { Uuid::random(), url("https://news.example/Article"), "Ancien titre", at(3) },
        { Uuid::random(), url("https://ÉTÉ.example/"), "Vacances", at(2) },
    });
    auto titles = [](const std::vector<HistoryEntry>& found) {
        std::string text;
        for (const auto& entry : found)
            text += (text.empty() ? "" : "|") + entry.title;
        return text;
    };
    // An empty query finds nothing, although every text contains it.
    EXPECT_EQ(titles(store().search("", 10)), "");
    EXPECT_EQ(titles(store().search("ARTICLE", 10)), "Le Monde d'Été") << "one entry per address, the newest";
    // "Vacances" is found through its address, the first entry through its title.
    EXPECT_EQ(titles(store().search("été", 10)), "Le Monde d'Été|Vacances") << "Unicode lower-casing of titles and addresses";
    // The limit counts results after repeated addresses are left out.
    EXPECT_EQ(titles(store().search("example", 2)), "Le Monde d'Été|Boutique");
    EXPECT_EQ(titles(store().search("example", 0)), "");
    EXPECT_EQ(titles(store().search("absent", 5)), "");
}

TEST_F(HistoryStoreTest, searchSeesEveryChangeOfTheList)
{
    // The steps search after each kind of change, a new visit, a rename, a removal, an assignment
    // and a clearing, because search keys kept from before such a change would still find the old
    // text.
    store().recordVisit(url("https://a.example/"), "Alpha");
    EXPECT_EQ(store().search("alpha", 5).size(), 1u);
    store().recordVisit(url("https://a.example/"), "Bêta");
    EXPECT_TRUE(store().search("alpha", 5).empty());
    EXPECT_EQ(store().search("BÊTA", 5).size(), 1u);
    store().recordVisit(url("https://b.example/"), "Gamma");
    store().recordVisit(url("https://c.example/"), "Delta");
    // The newest come first, so the list is Delta, Gamma, Bêta and index 1 is Gamma.
    store().remove(store().entries.get()[1].id);
    EXPECT_TRUE(store().search("gamma", 5).empty());
    EXPECT_EQ(store().search("delta", 5).front().url.absoluteString(), "https://c.example/");
    EXPECT_EQ(store().search("bêta", 5).front().url.absoluteString(), "https://a.example/");
    store().entries.set({ { Uuid::random(), url("https://z.example/"), "Zêta", at(1) } });
    EXPECT_TRUE(store().search("bêta", 5).empty());
    EXPECT_EQ(store().search("zÊta", 5).size(), 1u);
    store().clear();
    EXPECT_TRUE(store().search("zêta", 5).empty());
    store().saver.cancel();
}

// The search keys survive an outside assignment (the importer's merged list)
// for the entries that stayed; an entry that kept its id but changed its
// title or address is searched by its new text.
TEST_F(HistoryStoreTest, searchSeesAnOutsideListThatKeepsSomeEntries)
{
    auto list = manyEntries(3);
    list[0].title = "Alpha";
    list[1].title = "Bêta";
    list[2].title = "Gamma";
    store().entries.set(list);
    EXPECT_EQ(store().search("alpha", 5).size(), 1u);

    // The merged list reads Omega, Nouveau, Bêta, Gamma, Gamma. Omega and Bêta keep the ids of
    // earlier entries with a changed title or address, so a key reused by id alone would be wrong
    // for them.
    auto merged = list;
    merged[0].title = "Omega";
    merged[1].url = url("https://renamed.example/");
    merged.insert(merged.begin() + 1, HistoryEntry { Uuid::random(), url("https://new.example/"), "Nouveau", at(2) });
    merged.push_back(list[2]); // The same entry twice.
    store().entries.set(merged);

    EXPECT_TRUE(store().search("alpha", 5).empty());
    EXPECT_EQ(store().search("OMEGA", 5).size(), 1u);
    EXPECT_EQ(store().search("nouveau", 5).size(), 1u);
    EXPECT_EQ(store().search("renamed", 5).size(), 1u);
    // The old address of the renamed entry must no longer be found; no other address in the list
    // contains this text.
    EXPECT_TRUE(store().search("site.example/1", 5).empty());
    EXPECT_EQ(store().search("bêta", 5).front().url.absoluteString(), "https://renamed.example/");
    EXPECT_EQ(store().search("gamma", 5).size(), 1u) << "one per address";
    EXPECT_EQ(store().search("site.example/2", 5).size(), 1u);

    store().recordVisit(url("https://z.example/"), "Zêta");
    // The new visit has moved Omega to index 1, which does not matter as it is removed by its id.
    store().remove(merged[0].id);
    EXPECT_TRUE(store().search("omega", 5).empty());
    EXPECT_EQ(store().search("ZÊTA", 5).size(), 1u);
    EXPECT_EQ(store().search("nouveau", 5).size(), 1u);
    store().saver.cancel();
}

// A history read from its file has its search keys folded aside; the
// visits, removals and outside lists that come before the first search
// are searched as if every key had been folded at that search.
TEST_F(HistoryStoreTest, aHistoryReadFromItsFileIsSearchedAsItStandsAtTheFirstSearch)
{
    {
        HistoryStore writer(HistoryStore::Dependencies { m_folder.path(), [this] { return m_now; } });
        auto list = manyEntries(3000);
        // Titles number 0, 7, 14 and so on up to 2996, which makes 429 of them.
        for (size_t index = 0; index < list.size(); index += 7)
            list[index].title = "Météo n° " + std::to_string(index);
        writer.entries.set(list);
        writer.saveNow();
        // The file must be complete before the store under test is built, since that store reads
        // it only then.
        SerialQueue::disk().drain();
    }
    ASSERT_EQ(store().entries.get().size(), 3000u);
    store().recordVisit(url("https://nouvelle.example/"), "Météo du jour");
    // Index 0 is the visit just recorded, so index 1 is the file's first entry, one of the 429.
    store().remove(store().entries.get()[1].id);
    auto changed = store().entries.get();
    // Index 2 now holds the file's entry number 2, which had a plain title until here.
    changed[2].title = "Ancienne MÉTÉO";
    changed.push_back({ Uuid::random(), url("https://ajout.example/"), "Météo ajoutée", at(1) });
    // No search has been made up to this point, so the visit, the removal and this assignment all
    // precede the first one.
    store().entries.set(changed);

    // What a plain scan finds: the newest entry of each address whose title
    // or address holds the query, whatever its case.
    auto scan = [&](const std::string& query, size_t limit) {
        std::vector<std::string> found;
        std::set<std::string> seen;
        for (const auto& entry : store().entries.get()) {
            if (found.size() == limit)
                break;
            // Both sides are folded with the same function, which makes the comparison independent
            // of case.
            bool holds = lowercasedForSearch(entry.title).find(lowercasedForSearch(query)) != std::string::npos
                || lowercasedForSearch(entry.url.absoluteString()).find(lowercasedForSearch(query)) != std::string::npos;
            // An address is marked as seen only when its entry matches. If it were marked before,
            // a newer entry without the query would hide an older one that has it.
            if (holds && seen.insert(entry.url.absoluteString()).second)
                found.push_back(entry.url.absoluteString());
        }
        return found;
    };
    auto searched = [&](const std::string& query, size_t limit) {
        std::vector<std::string> found;
        for (const auto& entry : store().search(query, limit))
            found.push_back(entry.url.absoluteString());
        return found;
    };
    // The queries cover titles, addresses, entries added before the first search, and no match at
    // all. None has as many as 1000 matches ("site.example/14" has 111), so the limit cuts
    // nothing.
    for (const char* query : { "météo", "MÉTÉO", "site.example/14", "ajout", "nouvelle", "rien de tel" }) {
        SCOPED_TRACE(query);
        EXPECT_EQ(searched(query, 1000), scan(query, 1000));
    }
    // Of 429 titles one was removed, and three came in: the visit, the renamed entry and the added
    // one. 429 − 1 + 3 = 431. The fixed number also guards against scan() and search() being wrong
    // in the same way.
    EXPECT_EQ(searched("météo", 1000).size(), 431u);
    store().saver.cancel();
}

// A page names itself: a title past what the file keeps is cut on record,
// so the history written reads back whole.
TEST_F(HistoryStoreTest, anEndlessPageTitleIsCutWhenRecorded)
{
    // "é" takes two bytes in UTF-8, so the title ends one or two bytes past the limit, and the cut
    // may have to fall between characters and not exactly at the limit.
    std::string endless;
    while (endless.size() <= StoredLimits::title)
        endless += "é";
    store().recordVisit(url("https://a.example/"), endless);
    saveAndWait();

    const auto& title = store().entries.get().front().title;
    EXPECT_LE(title.size(), StoredLimits::title);
    // The title is shortened at its end, with nothing put in its place.
    EXPECT_TRUE(endless.starts_with(title));
    HistoryStore reread({ m_folder.path() });
    // Equality after reading back shows that the cut title is still text the file can hold
    // unchanged.
    EXPECT_EQ(reread.entries.get(), store().entries.get());
    EXPECT_TRUE(setAsideCopies().empty());
}

// The pending save writes the list as it is when the pause ends, so an
// assignment made meanwhile (the importer's list, which it writes itself at
// once) is not replaced by an older copy.
TEST_F(HistoryStoreTest, thePendingSaveWritesTheListAsItIsWhenThePauseEnds)
{
    // Makes the save pending. The assignment that follows replaces the list, so the file must hold
    // the three imported entries and not this visit.
    store().recordVisit(url("https://a.example/"), "A");
    auto imported = manyEntries(3);
    store().entries.set(imported);
    saveAndWait();

    HistoryStore reread({ m_folder.path() });
    EXPECT_EQ(reread.entries.get(), imported);
}

TEST_F(HistoryStoreTest, aRepeatedVisitWithTheSameTitleTellsNobody)
{
    store().recordVisit(url("https://a.example/"), "A");
    int notifications = 0;
    // Connected after the first visit, so the count begins with the repeated one.
    store().entries.changed().connect([&] { ++notifications; });
    store().recordVisit(url("https://a.example/"), "A");
    // Removing an unknown id leaves the list equal, and so is not announced.
    store().remove(Uuid::random());
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(store().saver.hasPending());
    store().recordVisit(url("https://a.example/"), "B");
    EXPECT_EQ(notifications, 1);
    store().saver.cancel();
}

TEST_F(HistoryStoreTest, assigningAnEqualListDoesNotNotify)
{
    store().entries.set(manyEntries(2));
    int notifications = 0;
    store().entries.changed().connect([&] { ++notifications; });
    // Notification depends on a change of value, not on the assignment itself.
    store().entries.set(store().entries.get());
    EXPECT_EQ(notifications, 0);
    // Addresses, titles and dates are the same as before, but the ids are new, so the lists
    // differ.
    store().entries.set(manyEntries(2));
    EXPECT_EQ(notifications, 1);
}

TEST_F(HistoryStoreTest, aBurstOfVisitsIsSavedOnceAsItEnded)
{
    store().recordVisit(url("https://a.example/"), "A");
    store().recordVisit(url("https://b.example/"), "B");
    EXPECT_FALSE(fileExists(filePath())) << "nothing is written before the pause";
    saveAndWait();
    EXPECT_FALSE(store().saver.hasPending());

    // A second store on the same folder knows only what the file says, so equal lists show that
    // one save held both visits.
    HistoryStore reread({ m_folder.path() });
    EXPECT_EQ(reread.entries.get(), store().entries.get());
}

TEST_F(HistoryStoreTest, saveNowWritesAtOnceAndDropsThePendingSave)
{
    store().recordVisit(url("https://a.example/"), "A");
    store().saveNow();
    // saveNow() leaves the writing to the disk queue, so the file is complete only after the
    // drain.
    SerialQueue::disk().drain();
    EXPECT_FALSE(store().saver.hasPending());
    EXPECT_EQ(HistoryStore({ m_folder.path() }).entries.get().size(), 1u);
}

TEST_F(HistoryStoreTest, aDamagedFileIsSetAsideBeforeTheNextSaveReplacesIt)
{
    // The first element is complete and the second has only an id, which shows that a good entry
    // does not survive next to a bad one.
    const std::string damaged = R"([{"id":"0B7E2C1A-3F4D-4E5F-8A6B-7C8D9E0F1A2B","url":"https://a.example/","title":"A","date":"2026-01-02T03:04:05Z"},{"id":"x"}])";
    // Must come before the first store(), which reads the file.
    writeFile(damaged);
    EXPECT_TRUE(store().entries.get().empty()) << "one malformed element empties the history";
    // The copy exists as soon as the file has been read, before anything new is saved.
    auto copies = setAsideCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(copies.front()), damaged);

    store().recordVisit(url("https://b.example/"), "B");
    saveAndWait();
    EXPECT_EQ(HistoryStore({ m_folder.path() }).entries.get().size(), 1u);
    EXPECT_EQ(readFile(copies.front()), damaged) << "the user's old history is still there";
}

TEST_F(HistoryStoreTest, aMissingFileGivesAnEmptyHistoryWithoutSettingAnythingAside)
{
    EXPECT_TRUE(store().entries.get().empty());
    EXPECT_TRUE(setAsideCopies().empty());
}

}

TEST_F(HistoryStoreTest, aVisitAddedAtADateTakesItsPlaceAndIsTold)
{
    std::vector<std::string> told;
    // The signal is emitted for recordVisit() and addVisit(); the assignment that follows leaves
    // `told` empty.
    store().visitRecorded().connect([&](const HistoryEntry& entry) { told.push_back(entry.url.absoluteString()); });
    store().entries.set({
        { Uuid::random(), url("https://new.example/"), "", at(3000) },
        { Uuid::random(), url("https://old.example/"), "", at(1000) },
    });
    // Dated 2000, the visit goes between the entries at 3000 and 1000, wherever the clock stands.
    EXPECT_TRUE(store().addVisit(url("https://middle.example/"), "Milieu", at(2000)));
    EXPECT_TRUE(store().addVisit(url("https://newest.example/"), "", at(4000)));
    // The same limit to web addresses holds as for recordVisit(), and the false result comes
    // without a signal.
    EXPECT_FALSE(store().addVisit(url("ftp://middle.example/"), "", at(2000)));
    EXPECT_EQ(urls(), "https://newest.example/ https://new.example/ https://middle.example/ https://old.example/");
    EXPECT_EQ(told, (std::vector<std::string> { "https://middle.example/", "https://newest.example/" }));
    EXPECT_EQ(store().search("milieu", 5).size(), 1u);
    EXPECT_TRUE(store().saver.hasPending());

    // A repeat of the newest page that only renames it is no new visit.
    store().recordVisit(url("https://newest.example/"), "Plus récent");
    EXPECT_EQ(told.size(), 2u);
    store().recordVisit(url("https://other.example/"), "Autre");
    EXPECT_EQ(told.back(), "https://other.example/");
}

TEST_F(HistoryStoreTest, aVisitOlderThanAFullListIsNotKept)
{
    store().entries.set(manyEntries(HistoryStore::maximumEntries));
    // The list's dates end at 1700000000 − 3999, so a visit at 1 would be the last of 4001 and the
    // one to be cut. It is refused, and the result says so.
    EXPECT_FALSE(store().addVisit(url("https://ancient.example/"), "", at(1)));
    EXPECT_EQ(store().entries.get().size(), HistoryStore::maximumEntries);
    // Newer than all the others, so it goes to the front and the oldest entry makes room.
    EXPECT_TRUE(store().addVisit(url("https://recent.example/"), "", at(1800000000)));
    EXPECT_EQ(store().entries.get().size(), HistoryStore::maximumEntries);
    EXPECT_EQ(store().entries.get().front().url.absoluteString(), "https://recent.example/");
}

TEST_F(HistoryStoreTest, removingAPageOrASpanTellsWhatWasRemoved)
{
    std::vector<std::vector<HistoryEntry>> told;
    // Each call that removes something sends one list, so `told` counts calls and its elements
    // count entries.
    store().visitsRemoved().connect([&](const std::vector<HistoryEntry>& removed) { told.push_back(removed); });
    store().entries.set({
        { Uuid::random(), url("https://a.example/"), "", at(4000) },
        { Uuid::random(), url("https://b.example/"), "", at(3000) },
        { Uuid::random(), url("https://a.example/"), "", at(2000) },
        { Uuid::random(), url("https://c.example/"), "", at(1000) },
    });
    // Both visits of the page go, the newest and the older one, and are told together.
    store().removeURL(url("https://a.example/"));
    EXPECT_EQ(urls(), "https://b.example/ https://c.example/");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].size(), 2u);
    store().removeURL(url("https://absent.example/"));
    EXPECT_EQ(told.size(), 1u) << "nothing removed, nothing told";

    // From the start included to the end left out.
    store().removeRange(at(1000), at(3000));
    EXPECT_EQ(urls(), "https://b.example/");
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1][0].url.absoluteString(), "https://c.example/");
    // Clearing sends the same signal, with the one entry that was left.
    store().clear();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2][0].url.absoluteString(), "https://b.example/");
}
