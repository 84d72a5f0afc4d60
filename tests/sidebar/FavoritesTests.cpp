/*
 * Drives the favourites grid, its tiles and the trash zone against a store, without a pointer: a
 * drop is made by passing the dragged id as text to acceptDrop. A change reaches store.favorites
 * first, and the widgets and the saved file follow. Tests therefore call flush before they look at
 * rebuilt tiles, and drain the disk queue before they read the file.
 */
#include "SidebarTestSupport.h"

#include "platform/FileSystem.h"
#include "platform/SerialQueue.h"
#include "sidebar/EssentialsGrid.h"
#include "sidebar/FavoriteTile.h"
#include "sidebar/FavoriteTrashZone.h"
#include "sidebar/SidebarDragState.h"

namespace vantrel::test {

namespace {

// Joins the titles in store order, so one comparison such as "CAB" checks both content and order.
// This works because addFavorites gives one-letter titles.
std::string titles(const BrowserStore& store)
{
    std::string out;
    for (const auto& favorite : store.favorites.get())
        out += favorite.title;
    return out;
}

}

class FavoritesTest : public SidebarTest {
protected:
    void addFavorites(const std::string& letters)
    {
        std::vector<Favorite> list;
        for (char letter : letters)
            list.push_back(Favorite { Uuid::random(), std::string(1, letter),
                *Url::parse(std::string("https://") + static_cast<char>(letter + 32) + ".example/") });
        // Replaces the whole list, so a second call starts afresh with new ids.
        store.favorites.set(list);
    }
    // The index counts in the list as it is now: after A is removed from "AB", index 0 is B.
    const Favorite& favorite(size_t index) const { return store.favorites.get()[index]; }
};

TEST_F(FavoritesTest, aTabDroppedOnTheGridBecomesAFavorite)
{
    EssentialsGrid grid(store);
    EXPECT_TRUE(grid.showsEmptyBox());
    auto tab = addTab("Site", "https://site.example/");
    auto blank = addTab("Vide");

    EXPECT_FALSE(grid.acceptDrop("pas un identifiant"));
    EXPECT_FALSE(grid.acceptDrop(blank->id.text())); // no address
    EXPECT_TRUE(grid.acceptDrop(tab->id.text()));
    EXPECT_FALSE(grid.acceptDrop(tab->id.text())); // already a favourite
    // One favourite after four drops: the refused ones left nothing behind.
    EXPECT_EQ(store.favorites.get().size(), 1u);

    grid.flush();
    EXPECT_FALSE(grid.showsEmptyBox());
    ASSERT_EQ(grid.tiles().size(), 1u);
    EXPECT_EQ(grid.tiles().front()->get_tooltip_text(), "Site");
    SerialQueue::disk().drain();
    EXPECT_TRUE(readFile(world.folder.file(favoritesFileName)).has_value());
}

TEST_F(FavoritesTest, fiveFavoritesFillOneRowAndStartASecond)
{
    addFavorites("ABCDE");
    EssentialsGrid grid(store);
    ASSERT_EQ(grid.tiles().size(), 5u);
    auto* grid4 = dynamic_cast<Gtk::Grid*>(grid.tiles()[4]->get_parent());
    ASSERT_NE(grid4, nullptr);
    int column = -1, row = -1, width = 0, height = 0;
    // The fifth tile, index 4, sits at column 0 of row 1, which means a row holds four.
    grid4->query_child(*grid.tiles()[4], column, row, width, height);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 1);
}

TEST_F(FavoritesTest, droppingAFavoriteOnATileReorders)
{
    struct Case {
        size_t dragged, target;
        std::string after;
        bool moved;
    };
    // The dragged favourite takes the target's index. For 0 onto 2, A leaves "BC" and goes in at
    // index 2, giving "BCA". Dropping a tile on itself is refused and changes nothing.
    const Case cases[] = {
        { 2, 0, "CAB", true },
        { 0, 2, "BCA", true },
        { 1, 1, "ABC", false },
    };
    for (const auto& item : cases) {
        addFavorites("ABC");
        EssentialsGrid grid(store);
        // The id is copied as text before the drop, because the index may name another favourite
        // once the order changes.
        std::string dragged = favorite(item.dragged).id.text();
        EXPECT_EQ(grid.tiles()[item.target]->acceptDrop(dragged), item.moved);
        EXPECT_EQ(titles(store), item.after) << item.dragged << "→" << item.target;
    }
    addFavorites("ABC");
    EssentialsGrid grid(store);
    // A well-formed id that belongs to no favourite is refused just like text that is no id at
    // all.
    EXPECT_FALSE(grid.tiles()[0]->acceptDrop(Uuid::random().text()));
    EXPECT_FALSE(grid.tiles()[0]->acceptDrop("texte"));
    EXPECT_EQ(titles(store), "ABC");
}

TEST_F(FavoritesTest, trashZoneShowsOnlyWhileAFavoriteIsDragged)
{
    addFavorites("AB");
    SidebarDragState drags;
    FavoriteTrashZone zone(store, drags);
    EXPECT_FALSE(zone.shown());
    // Dragging a tab is not enough to bring the zone up, since it only removes favourites.
    drags.setDraggingTab(Uuid::random());
    EXPECT_FALSE(zone.shown());
    drags.setDraggingFavorite(favorite(0).id);
    EXPECT_TRUE(zone.shown());
    zone.setTargeted(true);
    EXPECT_TRUE(zone.targeted());

    // Anything but a favourite's id is refused.
    EXPECT_FALSE(zone.acceptDrop("bonjour"));
    EXPECT_FALSE(zone.acceptDrop(Uuid::random().text()));
    EXPECT_EQ(titles(store), "AB");

    // The accepted drop also ends the display of the zone: it hides although the test never resets
    // the drag state.
    EXPECT_TRUE(zone.acceptDrop(favorite(0).id.text()));
    EXPECT_EQ(titles(store), "B");
    EXPECT_FALSE(zone.shown());
    SerialQueue::disk().drain();
    auto saved = readFile(world.folder.file(favoritesFileName));
    ASSERT_TRUE(saved.has_value());
    // The host is searched for, not the title, because a single letter could turn up anywhere in
    // the file.
    EXPECT_EQ(saved->find("a.example"), std::string::npos);
    EXPECT_NE(saved->find("b.example"), std::string::npos);
}

TEST_F(FavoritesTest, removingFromTheMenuRewritesTheFile)
{
    addFavorites("AB");
    EssentialsGrid grid(store);
    // The tile removes its own favourite, so its pointer is not kept: the tiles are read again
    // after the flush.
    grid.tiles()[0]->removeFromFavorites();
    grid.flush();
    EXPECT_EQ(titles(store), "B");
    ASSERT_EQ(grid.tiles().size(), 1u);
    SerialQueue::disk().drain();
    auto saved = readFile(world.folder.file(favoritesFileName));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->find("a.example"), std::string::npos);
    EXPECT_NE(saved->find("b.example"), std::string::npos);
}

TEST_F(FavoritesTest, openInNewTabAlwaysAddsAFirstTab)
{
    addFavorites("A");
    // This tab shows the same host at another path. It must not be reused: the favourite opens in
    // a second tab, placed first and selected.
    addTab("Déjà", "https://a.example/autre");
    EssentialsGrid grid(store);
    grid.tiles()[0]->openInNewTab();
    ASSERT_EQ(store.currentTabs().size(), 2u);
    EXPECT_EQ(store.currentTabs().front()->url.get()->absoluteString(), "https://a.example/");
    EXPECT_EQ(store.selectedID.get(), store.currentTabs().front()->id);
}

TEST_F(FavoritesTest, openStateMatchesHostsAndWholeAddressesWithoutHost)
{
    auto site = Favorite { Uuid::random(), "Site", *Url::parse("https://site.example/") };
    auto file = Favorite { Uuid::random(), "Fichier", *Url::parse("file:///home/moi/a.html") };
    auto parent = addTab("P", "https://ailleurs.example/");
    EXPECT_FALSE(FavoriteTile::isOpen(site, store.currentTabs()));
    // Another page of the same host is enough, so /page counts for a favourite saved at the root.
    // The tab also has a parent, which must not keep it from being found.
    addTab("Enfant", "https://site.example/page", parent);
    EXPECT_TRUE(FavoriteTile::isOpen(site, store.currentTabs()));

    // A favourite without a host is open only beside its very address.
    addTab("Autre fichier", "file:///home/moi/b.html");
    EXPECT_FALSE(FavoriteTile::isOpen(file, store.currentTabs()));
    addTab("Ce fichier", "file:///home/moi/a.html");
    EXPECT_TRUE(FavoriteTile::isOpen(file, store.currentTabs()));
}

}
