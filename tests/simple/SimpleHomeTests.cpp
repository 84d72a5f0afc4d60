/*
 * Checks the home of the simple mode, from its plain rules to real clicks. The greeting and the
 * grid are tested as static functions with tables of values. The fixture tests change the
 * favourites or the settings and read the home back: kept pages replace the suggestions, and an
 * empty list brings them back. After a change to the favourites the tests wait for the tiles, then
 * fetch them anew instead of holding old pointers.
 */
#include "SimpleTestSupport.h"

#include "shell/PaneView.h"
#include "simple/SimpleHome.h"
#include "simple/SimpleSuggestion.h"
#include "simple/SimpleTile.h"
#include "simple/TileGrid.h"
#include "sidebar/FaviconView.h"
#include "storage/SettingsStore.h"

#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>

namespace vantrel::test {
namespace {

TEST(SimpleHomeGreeting, greetsByTheHourAndTheName)
{
    // The day runs from 5:00 to 17:59 in Paris: 03:59 UTC is 04:59 there and still evening, 16:59
    // UTC is 17:59 and still day, 17:00 UTC is 18:00 and evening. An empty name also drops the
    // comma.
    struct Case {
        const char* utc;
        bool defaultProfile;
        const char* userName;
        const char* profileName;
        const char* expected;
    } cases[] = {
        // Paris is one hour ahead of UTC in January.
        { "2026-01-15T03:59:00Z", true, "Jeanne", "Principal", "Bonsoir, Jeanne" },
        { "2026-01-15T04:00:00Z", true, "Jeanne", "Principal", "Bonjour, Jeanne" },
        { "2026-01-15T16:59:00Z", true, "Jeanne", "Principal", "Bonjour, Jeanne" },
        { "2026-01-15T17:00:00Z", true, "Jeanne", "Principal", "Bonsoir, Jeanne" },
        { "2026-01-15T09:30:00Z", true, "", "Principal", "Bonjour" },
        { "2026-01-15T22:30:00Z", true, "", "Principal", "Bonsoir" },
        // Another profile is greeted by its own name, whatever the setting.
        { "2026-01-15T09:30:00Z", false, "Jeanne", "Papi", "Bonjour, Papi" },
        { "2026-01-15T09:30:00Z", false, "Jeanne", "", "Bonjour" },
    };
    for (const auto& item : cases)
        EXPECT_EQ(SimpleHome::greeting(*parseIso8601(item.utc), "Europe/Paris", item.defaultProfile, item.userName, item.profileName),
            item.expected)
            << item.utc << " " << item.profileName;
}

TEST(SimpleHomeGrid, columnsStayBetweenTheirNarrowestAndWidest)
{
    // The numbers fit columns of 170 to 220 with gaps of 18. Two need 2 * 170 + 18 = 358 and four
    // need 4 * 170 + 3 * 18 = 734. At 700 three columns stop at 3 * 220 + 2 * 18 = 696. At 1400
    // there are still four, and the grid stops at 900; below 170 one column takes the width it
    // gets.
    struct Case {
        int width;
        int columns;
        int grid;
    } cases[] = {
        { 120, 1, 120 },
        { 170, 1, 170 },
        { 300, 1, 220 },
        { 358, 2, 358 },
        { 700, 3, 696 },
        { 734, 4, 734 },
        { 1400, 4, 900 },
    };
    for (const auto& item : cases) {
        EXPECT_EQ(TileGrid::columns(item.width), item.columns) << item.width;
        EXPECT_EQ(TileGrid::gridWidth(item.width), item.grid) << item.width;
    }
}

class SimpleHomeTest : public SimpleTest {
protected:
    std::vector<std::string> tileTitles()
    {
        std::vector<std::string> titles;
        for (auto* tile : view().home()->tiles())
            titles.push_back(tile->title());
        return titles;
    }

    // Adds straight to the end of the favourites, without the view's own button. The address must
    // parse, since the result is dereferenced.
    void keep(const std::string& title, const std::string& address)
    {
        auto favorites = world.browser.favorites.get();
        favorites.push_back({ Uuid::random(), title, *Url::parse(address) });
        world.browser.favorites.set(favorites);
    }
};

TEST_F(SimpleHomeTest, greetsWithTheNameOfTheSettings)
{
    world.settings.userName.set("Jeanne");
    openView();
    ASSERT_NE(view().home(), nullptr);
    EXPECT_EQ(view().home()->greetingLabel().get_text(), "Bonjour, Jeanne");
    // The view stays open: the greeting has to follow the setting by itself.
    world.settings.userName.set("");
    EXPECT_EQ(view().home()->greetingLabel().get_text(), "Bonjour");
}

TEST_F(SimpleHomeTest, suggestionsComeAndGoWithTheFavourites)
{
    openView();
    auto* home = view().home();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(home->showsSuggestions());
    EXPECT_EQ(tileTitles(), std::vector<std::string>({ "Google", "YouTube", "Météo", "Actualités", "Wikipédia", "Plans" }));
    // An address that does not parse could not be opened, so a typo in the table is caught here.
    for (const auto& suggestion : simpleSuggestions())
        EXPECT_TRUE(Url::parse(suggestion.address)) << suggestion.label;
    for (auto* tile : home->tiles())
        EXPECT_FALSE(tile->hasMenu());

    keep("Recettes", "https://example.org/recettes");
    EXPECT_TRUE(settleUntil([&] { return !home->showsSuggestions(); })) << "the suggestions never gave way to the kept page";
    EXPECT_FALSE(home->showsSuggestions());
    EXPECT_EQ(tileTitles(), std::vector<std::string>({ "Recettes" }));
    EXPECT_TRUE(home->tiles().front()->hasMenu());

    // Removed from its own menu, with real clicks: the suggestions are back
    // and the file says so.
    auto* tile = home->tiles().front();
    // Button 3 is the secondary mouse button, which opens the tile's menu.
    input().clickCentre(*tile, 3);
    ASSERT_TRUE(runUntil([&] { return tile->menu() && tile->menu()->get_mapped(); }, 5));
    auto* item = findLabel(*tile->menu(), "Retirer de l'accueil");
    ASSERT_NE(item, nullptr);
    input().clickCentre(*item);
    ASSERT_TRUE(runUntil([&] { return home->showsSuggestions(); }, 5));
    EXPECT_TRUE(world.browser.favorites.get().empty());
    EXPECT_EQ(tileTitles().size(), 6u);
    // The file is written after the change, hence the wait. It must hold an empty list; a missing
    // file would not compare equal.
    EXPECT_TRUE(runUntil([&] { return world.dataFile("favorites-v2.json") == std::optional<std::string>("[]"); }, 5));
}

TEST_F(SimpleHomeTest, tilesKeepTheOrderOfTheFavouritesAndAKeptPageComesLast)
{
    keep("Recettes", "https://example.org/recettes");
    keep("Fichier", "file:///home/jeanne/lettre.html");
    auto page = addSelectedTab("Météo", localPage("/meteo.html", "Météo"));
    openView();
    view().keepPage();
    // The kept page is still selected, so a home tab is selected to bring the home into view.
    world.browser.select(addTab("Nouvel onglet"));
    ASSERT_TRUE(settleUntil([&] { return view().home() && tileTitles() == std::vector<std::string>({ "Recettes", "Fichier", "Météo" }); })) << "the home never showed the kept pages";
    ASSERT_NE(view().home(), nullptr);
    EXPECT_EQ(tileTitles(), std::vector<std::string>({ "Recettes", "Fichier", "Météo" }));
    // A favourite without a host shows its title only, no icon.
    auto tiles = view().home()->tiles();
    EXPECT_NE(findWidget<FaviconView>(*tiles[0]), nullptr);
    EXPECT_EQ(findWidget<FaviconView>(*tiles[1]), nullptr);
    page->tearDown();
}

TEST_F(SimpleHomeTest, aTileOpensInTheHomeTabItself)
{
    std::string address = server.url("/recettes.html");
    server.page("/recettes.html", testPage("Recettes"));
    keep("Recettes", address);
    auto home = addSelectedTab("Nouvel onglet");
    openView();
    ASSERT_NE(view().home(), nullptr);
    input().clickCentre(*view().home()->tiles().front());
    ASSERT_TRUE(waitForPage(home, address));
    settle();
    EXPECT_EQ(world.browser.currentTabs().size(), 1u);
    EXPECT_EQ(world.browser.activeTab(), home);
    // The tab was the home and is now a web page: the same tab, no longer an internal page.
    EXPECT_FALSE(home->internalPage.get());
    ASSERT_NE(view().pane(), nullptr);
    EXPECT_EQ(view().pane()->tab(), home);
    home->tearDown();
}

TEST_F(SimpleHomeTest, aTileWithoutATabToLoadItOpensANewPage)
{
    auto notebook = BrowserTab::create({ .internalPage = InternalPage::notebook });
    // addTab() is not used here, so the link to the store is set by hand.
    notebook->store = world.browser.weakHandle();
    world.browser.setCurrentTabs({ notebook });
    SimpleHome home(world.browser, world.settings, fixedHome());
    home.open(*Url::parse("https://example.org/"));
    ASSERT_EQ(world.browser.currentTabs().size(), 2u);
    auto opened = world.browser.currentTabs().front();
    EXPECT_EQ(world.browser.activeTab(), opened);
    EXPECT_EQ(opened->url.get()->absoluteString(), "https://example.org/");
    EXPECT_EQ(notebook->internalPage.get(), InternalPage::notebook);
    opened->tearDown();
}

}
}
