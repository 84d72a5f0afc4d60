/*
 * Checks how bookmarks are searched, merged, removed and kept in bookmarks.json, inside a
 * temporary folder made for each test. A test that needs stored bookmarks writes the file first
 * and then calls store(), which builds the store on first use from what the folder holds. Saves
 * pass through the serial disk queue, so the file is checked after pending writes have run. The
 * last test connects the store to a browser store and adds bookmarks from the active page.
 */
#include "LibraryTestSupport.h"

#include "browser/BrowserStore.h"
#include "library/BookmarkStore.h"
#include "platform/Defaults.h"
#include "platform/SystemAppearance.h"
#include "storage/SettingsStore.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::makeURL;

// Each call draws a new random id, so two bookmarks of one address never share an id and a
// duplicate can be told by its address alone.
Bookmark bookmark(const std::string& title, const std::string& url, const std::string& folder = "Favoris")
{
    return { Uuid::random(), title, makeURL(url), folder, "Firefox" };
}

class BookmarkStoreTest : public testing::Test {
protected:
    // The store goes first, then the queue is emptied, both before the members are destroyed: a
    // write still pending must not run once the temporary folder is gone.
    ~BookmarkStoreTest() override
    {
        m_store.reset();
        SerialQueue::disk().drain();
    }

    // Built on the first call and kept, so a file written after that call is not what the store
    // started from. A test needing other dependencies sets m_store before calling this.
    BookmarkStore& store()
    {
        if (!m_store)
            m_store = std::make_unique<BookmarkStore>(BookmarkStore::Dependencies { folder.path() });
        return *m_store;
    }

    std::string filePath() const { return folder.file("bookmarks.json"); }
    // A failed ASSERT here leaves this helper but not the test that called it.
    void writeBookmarks(const std::vector<Bookmark>& bookmarks) const { ASSERT_TRUE(writeAtomically(*encodeJSON(bookmarks), filePath())); }
    // A missing file and one that does not decode both come back as an empty list, so a comparison
    // with a list that has bookmarks fails on either.
    std::vector<Bookmark> fileBookmarks() const { return decodeBookmarks(test::readAfterWrites(filePath()).value_or("")).value_or(std::vector<Bookmark>()); }

    static std::string titles(const std::vector<Bookmark>& bookmarks)
    {
        std::string text;
        for (const auto& item : bookmarks) {
            if (!text.empty())
                text += ',';
            text += item.title;
        }
        return text;
    }

    test::TemporaryFolder folder;
    std::unique_ptr<BookmarkStore> m_store;
};

TEST_F(BookmarkStoreTest, searchMatchesTitlesThenAddressesInStoredOrderUpToTheLimit)
{
    writeBookmarks({
        bookmark("Doc A", "https://a.test/"),
        bookmark("Recettes", "https://cuisine.test/"),
        bookmark("docs B", "https://b.test/"),
        bookmark("Carte", "https://maps.test/DOCUMENTS"),
        bookmark("Été à Évian", "https://evian.test/"),
    });
    struct Case {
        const char* query;
        size_t limit;
        const char* expected;
    };
    // "Carte" matches "doc" through DOCUMENTS in its address, and a limit of 2 cuts it off. The
    // empty query finds nothing, while a single space is searched as it is and finds the three
    // titles that contain one.
    const Case cases[] = {
        { "doc", 3, "Doc A,docs B,Carte" },
        { "doc", 2, "Doc A,docs B" },
        { "DOC", 5, "Doc A,docs B,Carte" },
        { "", 100, "" },
        { "évian", 5, "Été à Évian" },
        { "cuisine.test", 5, "Recettes" },
        { " ", 5, "Doc A,docs B,Été à Évian" },
        { "absent", 5, "" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.query) + " / " + std::to_string(test.limit));
        EXPECT_EQ(titles(store().search(test.query, test.limit)), test.expected);
    }
}

TEST_F(BookmarkStoreTest, mergeAppendsEachNewAddressOnceAndAlwaysSaves)
{
    writeBookmarks({ bookmark("Existant", "https://a.test/") });
    // "Doublon" repeats an address added earlier in the same call and "Déjà là" one already
    // stored, so both are dropped. Addresses are compared as written: the missing final slash and
    // the capital A each make a new one, which gives 3.
    auto added = store().merge({
        bookmark("Nouveau", "https://b.test/"),
        bookmark("Doublon", "https://b.test/"),
        bookmark("Déjà là", "https://a.test/"),
        bookmark("Sans barre", "https://a.test"),
        bookmark("Casse", "https://A.test/"),
    });
    EXPECT_EQ(added, 3u);
    EXPECT_EQ(titles(store().items.get()), "Existant,Nouveau,Sans barre,Casse");
    EXPECT_EQ(fileBookmarks(), store().items.get());

    // Nothing new: the answer is 0 and the file is written all the same.
    removeRecursively(filePath());
    EXPECT_EQ(store().merge({ bookmark("Encore", "https://b.test/") }), 0u);
    EXPECT_EQ(fileBookmarks(), store().items.get());
}

TEST_F(BookmarkStoreTest, removingAnUnknownIDChangesNothingButStillSaves)
{
    auto kept = bookmark("Gardé", "https://a.test/");
    auto removed = bookmark("Retiré", "https://b.test/");
    writeBookmarks({ kept, removed });
    store().remove(removed.id);
    EXPECT_EQ(fileBookmarks(), std::vector<Bookmark> { kept });

    // With the file deleted, it can only come back through a save, even though the unknown id
    // leaves the list as it was.
    removeRecursively(filePath());
    store().remove(Uuid::random());
    EXPECT_EQ(fileBookmarks(), std::vector<Bookmark> { kept });

    // Clearing writes an empty array rather than deleting the file.
    store().clear();
    EXPECT_EQ(test::readAfterWrites(filePath()), "[]");
}

TEST_F(BookmarkStoreTest, setItemsDoesNotSave)
{
    store().setItems({ bookmark("Seul", "https://a.test/") });
    // Once the queue is empty, a missing file means that no save was queued, not that one is still
    // waiting.
    SerialQueue::disk().drain();
    EXPECT_FALSE(fileExists(filePath()));
}

TEST_F(BookmarkStoreTest, aRecordWithoutFolderEmptiesTheListAndTheFileIsSetAside)
{
    // The record lacks only its folder. The expected copy keeps the escaped slashes, so it holds
    // the original text rather than a new encoding of it.
    std::string damaged = R"([{"id":"0B7E2C1A-3F4D-4E5F-8A6B-7C8D9E0F1A2B","title":"T","url":"https:\/\/a.test\/","source":"Safari"}])";
    ASSERT_TRUE(writeAtomically(damaged, filePath()));
    EXPECT_TRUE(store().items.get().empty());
    // Found by prefix, because the rest of the copy's name is not fixed here.
    auto copies = test::namesStartingWith(folder.path(), "bookmarks.json.corrupt-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readFile(folder.file(copies[0])), damaged);
}

TEST_F(BookmarkStoreTest, bookmarkingTheActivePageMergesIntoTheStore)
{
    Defaults defaults(folder.file("preferences.json"));
    FixedAppearance appearance(false);
    SettingsStore settings(defaults, appearance);
    BrowserStore browser({ .dataFolder = folder.path(), .settings = settings });
    // Set by hand before store() is first called, which would otherwise build a store without the
    // browser.
    m_store = std::make_unique<BookmarkStore>(BookmarkStore::Dependencies { folder.path(), &browser });
    auto tab = BrowserTab::create({ .url = makeURL("https://site.test/article"), .title = "Article" });
    browser.setCurrentTabs({ tab });
    browser.selectedID.set(tab->id);

    browser.bookmarkActivePage();
    // The second call meets an address already stored, so the list stays at one bookmark.
    browser.bookmarkActivePage();

    ASSERT_EQ(store().items.get().size(), 1u);
    const auto& made = store().items.get()[0];
    EXPECT_EQ(made.title, "Article");
    EXPECT_EQ(made.url, makeURL("https://site.test/article"));
    EXPECT_EQ(made.folder, "Vantrel");
    EXPECT_EQ(made.source, "Vantrel");
    // The store was given a pointer to the browser, a local that ends with this test body, before
    // the fixture's destructor runs. It has to be released here so that it does not outlive the
    // browser.
    m_store.reset();
}

}
}
