/*
 * Checks the list of favorites: pinning, importing, moving and removing them, and opening one.
 * Tests of the list compare the favorites in memory with the file on disk, which is read only
 * after the disk queue has been drained. Tests of opening build tabs with chosen addresses and
 * check whether an existing tab is selected or a new one is created. Two notions of sameness are
 * at work: imports compare host and path, while opening looks for a tab with the same host.
 */
#include "BrowserTestSupport.h"

#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"

#include <cstdio>

namespace vantrel {
namespace {

using test::BrowserStoreTest;

class BrowserStoreFavorites : public BrowserStoreTest {
protected:
    void SetUp() override
    {
        makeStore();
        build("A*");
    }

    static Favorite favorite(const std::string& name, const std::string& address)
    {
        // Each call draws a new id, so two favorites with the same name and address are still
        // different entries. The address must parse, since the result is dereferenced unchecked.
        return Favorite { Uuid::random(), name, *Url::parse(address) };
    }
    // Sites "https://s<i>.test/" titled "s<i>", from `first`.
    static std::vector<Favorite> sites(int count, int first = 0)
    {
        std::vector<Favorite> list;
        for (int i = first; i < first + count; ++i) {
            std::string name = std::to_string(i);
            name.insert(name.begin(), 's');
            list.push_back(favorite(name, "https://" + name + ".test/"));
        }
        return list;
    }
    // Joins the titles without a separator, so AAutre stands for A followed by Autre.
    std::string titles() const
    {
        std::string out;
        for (const auto& held : store->favorites.get())
            out += held.title;
        return out;
    }
    std::optional<std::vector<Favorite>> favoritesOnDisk() const
    {
        // Waits for queued writes, as the file could otherwise still hold the previous list.
        SerialQueue::disk().drain();
        auto text = readDataFile(favoritesFileName);
        // A missing file and a text that cannot be decoded both give an empty result, which lets a
        // test tell that nothing was written.
        return text ? decodeFavorites(*text) : std::nullopt;
    }
    std::shared_ptr<BrowserTab> tabAt(const std::string& title, const std::string& address)
    {
        auto made = makeTab(title);
        made->url.set(Url::parse(address));
        return made;
    }
};

TEST_F(BrowserStoreFavorites, aPageIsPinnedOnceAndWrittenAtOnce)
{
    store->addFavorite(tab("A"));
    store->addFavorite(tab("A"));
    EXPECT_EQ(titles(), "A");
    // The second call neither pins the page again nor posts another toast.
    EXPECT_EQ(store->notices.get().size(), 1u);
    EXPECT_EQ(store->toasts.get().back().title, "Ajouté aux favoris");
    EXPECT_EQ(favoritesOnDisk(), store->favorites.get());

    // Another page of a pinned site is another favorite.
    store->addFavorite(tabAt("Autre", "https://A.test/autre"));
    EXPECT_EQ(titles(), "AAutre");
    // A null tab and a tab created from empty values must both be tolerated, and the file must
    // still match the list afterwards.
    store->addFavorite(nullptr);
    store->addFavorite(BrowserTab::create({}));
    EXPECT_EQ(favoritesOnDisk(), store->favorites.get());
}

TEST_F(BrowserStoreFavorites, theToastNamesTheSite)
{
    struct Case {
        const char* address;
        // The host without its leading www; other subdomains are kept, and an address without a
        // host gives no subtitle.
        std::optional<std::string> subtitle;
    } cases[] = {
        { "https://www.exemple.fr/page", "exemple.fr" },
        { "https://news.exemple.fr/", "news.exemple.fr" },
        { "file:///home/moi/page.html", std::nullopt },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.address);
        store->addFavorite(tabAt("T", test.address));
        EXPECT_EQ(store->toasts.get().back().subtitle, test.subtitle);
    }
}

TEST_F(BrowserStoreFavorites, pinningHasNoLimitButImportsStopAtTwelve)
{
    // The favorites already held, those offered by the import, and how many get in. With 10 held
    // and 5 offered, 2 fit below the limit of twelve.
    struct Case {
        int held;
        int incoming;
        int added;
    } cases[] = {
        { 12, 1, 0 },
        { 10, 5, 2 },
        { 0, 3, 3 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.held) + " + " + std::to_string(test.incoming));
        store->favorites.set(sites(test.held));
        // Puts an empty list on disk first, so that a match after the import shows that the import
        // wrote the file.
        ASSERT_TRUE(writeAtomically("[]", folder.file(favoritesFileName)));
        // The incoming sites are numbered from 100 and cannot repeat a held one, which leaves the
        // limit as the only reason to refuse them.
        EXPECT_EQ(store->importFavorites(sites(test.incoming, 100)), test.added);
        EXPECT_EQ(store->favorites.get().size(), static_cast<size_t>(test.held + test.added));
        // Written even when nothing was added.
        EXPECT_EQ(favoritesOnDisk(), store->favorites.get());
    }
    store->favorites.set(sites(12));
    // Pinning by hand goes past the limit that stopped the imports, from 12 to 13.
    store->addFavorite(tab("A"));
    EXPECT_EQ(store->favorites.get().size(), 13u);
}

TEST_F(BrowserStoreFavorites, anImportSkipsTheSameHostAndPath)
{
    // The scheme, query and fragment do not count, so the first incoming entry repeats the held
    // one. A www host counts as another site. Entries are also compared with those added earlier
    // in the same import, which drops "second" and "same file".
    store->favorites.set({ favorite("held", "https://a.test/x?q=1") });
    auto added = store->importFavorites({
        favorite("scheme", "http://a.test/x#fragment"),
        favorite("www", "https://www.a.test/x"),
        favorite("first", "https://b.test/y"),
        favorite("second", "https://b.test/y?other"),
        favorite("file", "file:///tmp/page.html"),
        favorite("same file", "file:///tmp/page.html?again"),
    });
    EXPECT_EQ(added, 3);
    EXPECT_EQ(titles(), "heldwwwfirstfile");
}

TEST_F(BrowserStoreFavorites, movingDropsOntoTheTargetsPlace)
{
    // Positions in ABCD, where -1 stands for an id that is not in the list. The moved favorite
    // ends up at the target's index: A onto C gives BCAD, after the target, and D onto B gives
    // ADBC, before it.
    struct Case {
        int from;
        int onto;
        const char* after;
    } cases[] = {
        { 0, 2, "BCAD" },
        { 3, 1, "ADBC" },
        { 1, 1, "ABCD" },
        { 1, -1, "ABCD" },
    };
    for (const auto& test : cases) {
        std::vector<Favorite> list;
        for (const char* name : { "A", "B", "C", "D" })
            list.push_back(favorite(name, std::string("https://") + name + ".test/"));
        store->favorites.set(list);
        // With the file gone, finding one after the call means that the move was written. Moves
        // that change nothing must not write.
        std::remove(folder.file(favoritesFileName).c_str());
        store->moveFavorite(list[static_cast<size_t>(test.from)].id, test.onto < 0 ? Uuid::random() : list[static_cast<size_t>(test.onto)].id);
        EXPECT_EQ(titles(), test.after);
        bool moved = std::string(test.after) != "ABCD";
        EXPECT_EQ(favoritesOnDisk().has_value(), moved);
    }
}

TEST_F(BrowserStoreFavorites, removingLeavesTheOthersInOrder)
{
    store->favorites.set(sites(3));
    store->removeFavorite(store->favorites.get()[1].id);
    // An unknown id is ignored.
    store->removeFavorite(Uuid::random());
    EXPECT_EQ(titles(), "s0s2");
}

TEST_F(BrowserStoreFavorites, openingSelectsATabOfTheSiteWithoutReloading)
{
    build("A* P[K]");
    // The tab shows another page of the favorite's site and is nested under P: the host alone
    // decides, and sub-tabs are searched too.
    tab("K")->url.set(Url::parse("https://site.test/page"));
    tab("K")->ensureController();
    // Cleared after the controller exists, so that any load sent to the page by openFavorite()
    // would show up here.
    controllers.commands().clear();
    store->sessionSaver.cancel();
    store->openFavorite(favorite("Site", "https://site.test/"));
    EXPECT_EQ(currentState(), "A P[K*]");
    EXPECT_TRUE(controllers.commands().empty());
    EXPECT_FALSE(store->sessionSaver.hasPending());
}

TEST_F(BrowserStoreFavorites, withoutATabOfTheSiteANewOneOpensFirst)
{
    // Tabs of other spaces and hidden private tabs are not reused; hosts
    // are compared as written.
    build("A*");
    store->workspaces.get()[1]->tabs.set({ tabAt("Travail", "https://site.test/") });
    store->privateTabs.set({ makeTab("site", true) });
    // Only this list is open to reuse. W does not qualify, as its host has a www that the
    // favorite's lacks.
    build("A* W");
    tab("W")->url.set(Url::parse("https://www.site.test/"));
    store->sessionSaver.cancel();
    store->openFavorite(favorite("Site", "https://site.test/"));
    // The new tab is titled after the host, not after the favorite's name.
    EXPECT_EQ(currentState(), "site.test* A W");
    EXPECT_TRUE(store->sessionSaver.hasPending());
}

TEST_F(BrowserStoreFavorites, aFavoriteWithoutHostMatchesOnlyItsOwnAddress)
{
    build("A*");
    auto page = BrowserTab::create({});
    // This tab has no address at all. If missing hosts counted as equal, it or B would be picked
    // for a.html instead of a new tab being opened.
    store->insertTab(nullptr, page);
    store->insertTab(nullptr, tabAt("B", "file:///tmp/b.html"));
    store->openFavorite(favorite("a", "file:///tmp/a.html"));
    EXPECT_EQ(store->activeTab()->url.get(), Url::parse("file:///tmp/a.html"));
    store->openFavorite(favorite("b", "file:///tmp/b.html"));
    // An identical address does match without a host, so B is selected again.
    EXPECT_EQ(store->activeTab(), tab("B"));
}

}
}
