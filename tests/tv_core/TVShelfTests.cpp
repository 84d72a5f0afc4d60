// The home's shelves for each section, built from a real channel store in a
// temporary folder and a list of favorites; the item texts and accents.
#include "TVCoreTestSupport.h"

#include "tv/TVStore.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using test::dateAt;
using test::makeURL;

// Builds the shelves afresh on each call of shelves() from three things a test can change first:
// the section number, the favorites list and the channel store. The store works on real files in a
// temporary folder and reads its time from the clock member, so texts such as "hier" do not depend
// on the day of the run. Most checks compare shelf and item ids through idsOf() and itemIDs(),
// which keep the order of the rows and so test it too.
class TVShelfTest : public testing::Test {
protected:
    // The body runs before the members are destroyed, so queued writes finish while the temporary
    // folder still exists.
    ~TVShelfTest() override { SerialQueue::disk().drain(); }

    std::vector<TVShelf> shelves(int section) { return homeShelves(section, favorites, store); }

    static std::vector<std::string> idsOf(const std::vector<TVShelf>& list)
    {
        std::vector<std::string> ids;
        for (const auto& shelf : list)
            ids.push_back(shelf.id);
        return ids;
    }

    static std::vector<std::string> itemIDs(const TVShelf& shelf)
    {
        std::vector<std::string> ids;
        for (const auto& item : shelf.items)
            ids.push_back(item.id);
        return ids;
    }

    void addFavorites(int count)
    {
        for (int index = 0; index < count; ++index)
            favorites.push_back({ Uuid::random(), "Site " + std::to_string(index), makeURL("https://www.site" + std::to_string(index) + ".example/") });
    }

    test::TemporaryFolder folder;
    Date clock { dateAt(1767323045) };
    // Members are built in the order of declaration: the store needs the folder's path, and its
    // lambda reads the clock each time it is called, so both stand above it.
    TVStore store { { folder.path(), [this] { return clock; } } };
    std::vector<Favorite> favorites;
};

TEST_F(TVShelfTest, theFirstStartHomeHasChannelsMusicAndIdeas)
{
    auto home = shelves(0);
    // An ASSERT, since the indexes below would run past the end if a row were absent.
    ASSERT_EQ(idsOf(home), (std::vector<std::string> { "channels", "music", "ideas" }));
    EXPECT_EQ(home[0].title, "Vos chaînes");
    EXPECT_TRUE(home[0].big);
    EXPECT_EQ(home[0].items.size(), 10u);
    // An item id is a letter for its kind followed by the id, address or text of its source: c for
    // a channel, m for music, f for a favorite, r for a recent, i for an idea. YouTube can thus
    // stand in two rows as "cyoutube" and "myoutube".
    EXPECT_EQ(home[0].items[0].id, "cyoutube");
    // Deezer is not enabled at first, so two music services remain, with
    // identities of their own.
    EXPECT_EQ(itemIDs(home[1]), (std::vector<std::string> { "myoutube", "mspotify" }));
    EXPECT_FALSE(home[1].big);
    EXPECT_EQ(home[2].title, "Envie de quelque chose ?");
    ASSERT_EQ(home[2].items.size(), 6u);
    EXPECT_EQ(home[2].items[0].id, "iUn bon film ce soir");
    EXPECT_EQ(home[2].items[5].idea()->symbol, "face.smiling.fill");
}

TEST_F(TVShelfTest, anySectionOutsideTheBarGivesTheHome)
{
    addFavorites(2);
    auto home = shelves(0);
    // The tests use sections 0 to 4, so 5 is the first number past them; negative numbers fall
    // back to the home as well.
    for (int section : { 9, -1, 5, 1000 })
        EXPECT_EQ(shelves(section), home) << section;
    EXPECT_EQ(idsOf(home), (std::vector<std::string> { "channels", "music", "favs", "ideas" }));
}

TEST_F(TVShelfTest, sevenFavoritesMakeAGridOfTwoRows)
{
    addFavorites(7);
    auto grid = shelves(3);
    ASSERT_EQ(grid.size(), 2u);
    // Rows hold five items, and a row's id is the grid's title followed by the index of its first
    // item: seven favorites give rows starting at 0 and 5. Only the first row carries the title,
    // so the id is what tells the rows apart.
    EXPECT_EQ(grid[0].id, "Vos favoris0");
    EXPECT_EQ(grid[0].title, "Vos favoris");
    EXPECT_EQ(grid[0].items.size(), 5u);
    EXPECT_EQ(grid[1].id, "Vos favoris5");
    EXPECT_EQ(grid[1].title, "");
    EXPECT_EQ(grid[1].items.size(), 2u);
    // Item 1 of the second row is favorite 5 + 1 = 6.
    EXPECT_EQ(grid[1].items[1].id, "f" + favorites[6].id.text());
    EXPECT_FALSE(grid[0].big || grid[1].big);

    // An empty list gives no row at all, not a titled row without items.
    EXPECT_TRUE(shelfGrid({}, "Vide").empty());
    auto channels = shelves(1);
    // The ten channels enabled at first fill two rows exactly, without a third, empty one.
    ASSERT_EQ(idsOf(channels), (std::vector<std::string> { "Toutes vos chaînes0", "Toutes vos chaînes5" }));
}

TEST_F(TVShelfTest, sectionsWithNothingToShow)
{
    // No favorite: the home has no favorites row and the section shows its
    // notice row.
    auto noFavorites = shelves(3);
    ASSERT_EQ(noFavorites.size(), 1u);
    EXPECT_EQ(noFavorites[0].id, "nofav");
    EXPECT_EQ(noFavorites[0].title, "Ajoutez des favoris dans Vantrel pour les retrouver ici");
    EXPECT_TRUE(noFavorites[0].items.empty());

    // No enabled channel.
    auto none = store.channels.get();
    // The list is a copy, so the store sees the change only with set() below.
    for (auto& channel : none)
        channel.enabled = false;
    store.channels.set(none);
    auto home = shelves(0);
    // Without channels the home drops its music row but keeps the empty channels row, while the
    // channels section has no rows and the music section keeps its empty one.
    ASSERT_EQ(idsOf(home), (std::vector<std::string> { "channels", "ideas" }));
    EXPECT_TRUE(home[0].items.empty());
    EXPECT_TRUE(shelves(1).empty());
    auto music = shelves(2);
    ASSERT_EQ(idsOf(music), (std::vector<std::string> { "music", "mideas" }));
    EXPECT_EQ(music[0].title, "Écouter");
    EXPECT_TRUE(music[0].big);
    EXPECT_TRUE(music[0].items.empty());
    EXPECT_EQ(itemIDs(music[1]), std::vector<std::string> { "iMusique pour se détendre" });

    auto search = shelves(4);
    ASSERT_EQ(search.size(), 1u);
    EXPECT_EQ(search[0].id, "ask");
    EXPECT_EQ(search[0].title, "Dites ce que vous voulez voir");
    EXPECT_EQ(search[0].items.size(), 6u);
}

TEST_F(TVShelfTest, recentsComeFirstWithoutDuplicatesAndAtMostTwelve)
{
    store.addRecent("Le direct", makeURL("https://www.arte.tv/fr/direct/"), std::string("arte"), std::nullopt);
    auto home = shelves(0);
    ASSERT_EQ(idsOf(home), (std::vector<std::string> { "recents", "channels", "music", "ideas" }));
    EXPECT_EQ(home[0].title, "Reprendre");
    // The recents take over the big format, and the channels row, big when it comes first, gives
    // it up.
    EXPECT_TRUE(home[0].big);
    EXPECT_FALSE(home[1].big);
    EXPECT_EQ(home[0].items[0].id, "rhttps://www.arte.tv/fr/direct/");

    // Without a channel the key is the host and the title: the store keeps
    // both pages, the shelf only the newer one. A page without host is keyed
    // by its title alone.
    store.addRecent("Journal", makeURL("https://news.example/a"), std::nullopt, std::nullopt);
    store.addRecent("Journal", makeURL("https://news.example/b"), std::nullopt, std::nullopt);
    store.addRecent("Vide", makeURL("about:blank"), std::nullopt, std::nullopt);
    store.addRecent("Vide", makeURL("about:srcdoc"), std::nullopt, std::nullopt);
    // One page of arte, two of "Journal" and two of "Vide": their addresses all differ, and
    // without a channel the store compares nothing else.
    EXPECT_EQ(store.recents.get().size(), 5u);
    EXPECT_EQ(itemIDs(shelves(0)[0]),
        (std::vector<std::string> { "rabout:srcdoc", "rhttps://news.example/b", "rhttps://www.arte.tv/fr/direct/" }));

    for (int index = 0; index < 15; ++index)
        store.addRecent("Page " + std::to_string(index), makeURL("https://p.example/" + std::to_string(index)), std::nullopt, std::nullopt);
    auto recents = shelves(0)[0];
    // The store now holds 5 + 15 = 20 recents, and the shelf stops at the twelve newest, "Page 14"
    // down to "Page 3". The clock stands still here, so the order is that of the calls.
    ASSERT_EQ(recents.items.size(), 12u);
    EXPECT_EQ(recents.items[0].title(), "Page 14");
}

TEST_F(TVShelfTest, itemTextsAndAccents)
{
    addFavorites(1);
    const auto& all = store.channels.get();
    auto channel = TVItem::channelItem(all[0]);
    EXPECT_EQ(channel.title(), "YouTube");
    EXPECT_EQ(channel.subtitle(clock), "youtube.com");
    EXPECT_EQ(channel.accent(all), "#FF3B30");
    auto favorite = TVItem::favoriteItem(favorites[0]);
    EXPECT_EQ(favorite.subtitle(clock), "site0.example");
    EXPECT_EQ(favorite.accent(all), "#7EA8FF");
    auto idea = TVItem::ideaItem(tvIdeas()[1]);
    EXPECT_EQ(idea.title(), "Un documentaire");
    EXPECT_EQ(idea.subtitle(clock), "Demander aux Narvés");
    EXPECT_EQ(idea.accent(all), "#B49CFF");

    // "www." goes wherever it stands; an address without host has no
    // subtitle (and never the catalogue's header).
    TVChannel odd = all[0];
    odd.url = makeURL("https://www.tv.www.example/");
    EXPECT_EQ(TVItem::channelItem(odd).subtitle(clock), "tv.example");
    odd.url = makeURL("about:blank");
    EXPECT_EQ(TVItem::channelItem(odd).subtitle(clock), "");

    struct Case {
        std::chrono::seconds ago;
        const char* subtitle;
    };
    const std::vector<Case> cases {
        { std::chrono::hours(3), "Regardé il y a 3 heures" },
        { std::chrono::hours(24), "Regardé hier" },
        { std::chrono::minutes(5), "Regardé il y a 5 minutes" },
        { std::chrono::hours(24 * 3), "Regardé il y a 3 jours" },
    };
    for (const auto& item : cases) {
        // The date is counted back from the same clock that subtitle() receives, so the distance
        // is exact: 24 hours reads "hier", 72 hours reads "3 jours".
        TVRecent recent { "Le direct", makeURL("https://www.arte.tv/fr/direct/"), std::string("arte"), clock - item.ago, std::nullopt };
        EXPECT_EQ(TVItem::recentItem(recent).subtitle(clock), item.subtitle);
    }

    // A recent takes the colour of its channel, disabled ones included, and
    // the neutral blue once the channel is gone or when it had none.
    TVRecent onMax { "Série", makeURL("https://www.max.com/s"), std::string("max"), clock, std::nullopt };
    // "max" is among the six channels disabled at first; its colour is found because the whole
    // list is passed, not just the enabled channels.
    EXPECT_EQ(TVItem::recentItem(onMax).accent(all), "#002BE7");
    onMax.channelID = "supprimée";
    EXPECT_EQ(TVItem::recentItem(onMax).accent(all), "#7EA8FF");
    onMax.channelID.reset();
    EXPECT_EQ(TVItem::recentItem(onMax).accent(all), "#7EA8FF");
}

}
}
