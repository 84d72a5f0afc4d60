// Arc's sidebar file turned into spaces, tab trees and favorites.
#include "ImportTestSupport.h"

#include "library/ArcSidebarImport.h"
#include "library/ImportReaders.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vantrel {
namespace {

using BrowserImporter::ArcImportCounts;
using BrowserImporter::importArcSpaces;

// "Space[tab (folder[tab]) ...]" of every space, in sidebar order.
std::string describe(const BrowserStore& browser)
{
    // A std::function rather than auto, because the lambda calls itself for nested children and
    // needs a name it can capture.
    std::function<std::string(const BrowserTab::Children&)> tree = [&](const BrowserTab::Children& tabs) {
        std::string text;
        for (const auto& tab : tabs) {
            if (!text.empty())
                text += " ";
            text += tab->url.get() ? tab->displayTitle() : "(" + tab->title.get() + ")";
            if (!tab->children.get().empty())
                text += "[" + tree(tab->children.get()) + "]";
        }
        return text;
    };
    std::string text;
    // A space is written as name{icon}[tabs], so an empty one still shows its brackets, as in
    // "Travail{ill-travail}[]".
    for (const auto& space : browser.workspaces.get())
        text += (text.empty() ? "" : " ") + space->name.get() + "{" + space->icon.get() + "}[" + tree(space->tabs.get()) + "]";
    return text;
}

class ArcSidebarImportTest : public testing::Test {
protected:
    // Puts the contents in StorableSidebar.json in the world's home folder and returns its path. A
    // second call in the same test replaces the file of the first.
    std::string sidebar(const std::string& contents)
    {
        std::string path = world.homeFolder("StorableSidebar.json");
        writeAtomically(contents, path);
        return path;
    }

    // googletest builds a new fixture for each test, so imports don't add up between tests. The
    // world starts with two spaces, "Perso" and "Travail", which is why imported spaces begin at
    // index 2.
    test::ImportWorld world;
};

TEST_F(ArcSidebarImportTest, spacesBecomeSpacesWithTheirPinnedTreesAndTopAppsFavorites)
{
    auto counts = importArcSpaces(world.browser, test::importFixture("arc-StorableSidebar.json"));
    // "Perso" exists already; the second untitled space would take the
    // name the first one took.
    EXPECT_EQ(counts, (ArcImportCounts { 2, 4, 2 }));
    // The four tabs counted are moodle, "Algorithmique — cours 1", algo.example.edu and
    // fr.wikipedia.org; the folders "Cours" and "Dossier" are left out of the count. The two new
    // spaces come after those already there.
    EXPECT_EQ(describe(world.browser),
        "Perso{ill-maison}[(Nouvel onglet)] Travail{ill-travail}[] "
        "Études{briefcase.fill}[moodle.univ-grenoble-alpes.fr (Cours)[Algorithmique — cours 1 (Dossier)[algo.example.edu]]] "
        "Espace Arc{book.fill}[fr.wikipedia.org]");
    // Fatal on a wrong size, since the next lines index into the list.
    ASSERT_EQ(world.browser.favorites.get().size(), 2u);
    EXPECT_EQ(world.browser.favorites.get()[0].title, "Boîte de réception | Proton Mail");
    EXPECT_EQ(world.browser.favorites.get()[1].title, "Agenda");
    // Folders are folder tabs of the space; the current space stays.
    auto etudes = world.browser.workspaces.get()[2];
    // Index 1 is "Cours", which follows the moodle tab.
    auto folder = etudes->tabs.get()[1];
    EXPECT_EQ(folder->internalPage.get(), InternalPage::thread);
    EXPECT_TRUE(folder->isFolder.get());
    // The link must run both ways: the child's parent has to be this very folder object, not an
    // equal one.
    EXPECT_EQ(folder->children.get().front()->parent.lock(), folder);
    EXPECT_EQ(world.browser.currentWorkspaceID.get(), world.browser.workspaces.get()[0]->id);
}

TEST_F(ArcSidebarImportTest, importingTwiceCreatesNoSecondCopy)
{
    importArcSpaces(world.browser, test::importFixture("arc-StorableSidebar.json"));
    // Spaces, tabs and favorites all count as zero the second time, and the total stays at the two
    // spaces present before plus the two imported.
    EXPECT_EQ(importArcSpaces(world.browser, test::importFixture("arc-StorableSidebar.json")), (ArcImportCounts { 0, 0, 0 }));
    EXPECT_EQ(world.browser.workspaces.get().size(), 4u);
}

TEST_F(ArcSidebarImportTest, filesThatAreNotASidebarChangeNothing)
{
    // From text that does not parse, through valid JSON of the wrong shape, to a container list
    // mixing a number, a string, an empty object and a container with nothing in it.
    const char* cases[] = {
        "",
        "{",
        "[]",
        R"({"sidebar":{}})",
        R"({"sidebar":{"containers":{}}})",
        R"({"sidebar":{"containers":[1,"x",{},{"spaces":[],"items":[]}]}})",
    };
    // The world is shared by the whole loop, so two spaces after a case also means that the cases
    // before it left nothing behind.
    for (const char* contents : cases) {
        EXPECT_EQ(importArcSpaces(world.browser, sidebar(contents)), (ArcImportCounts {})) << contents;
        EXPECT_EQ(world.browser.workspaces.get().size(), 2u);
    }
    // A path where no file was written gives the same zero counts as a damaged file.
    EXPECT_EQ(importArcSpaces(world.browser, world.homeFolder("missing.json")), (ArcImportCounts {}));
}

TEST_F(ArcSidebarImportTest, loopsAndEndlessChainsOfFoldersEndWithoutHarm)
{
    nlohmann::json items = nlohmann::json::array();
    // A folder holding itself and a tab.
    items.push_back({ { "id", "PIN" }, { "childrenIds", { "LOOP" } } });
    // LOOP names itself as its first child. The expected text "(Boucle)[a.example]" shows the
    // inner reference dropped while the tab listed after it is kept.
    items.push_back({ { "id", "LOOP" }, { "title", "Boucle" }, { "childrenIds", { "LOOP", "TAB" } } });
    items.push_back({ { "id", "TAB" }, { "data", { { "tab", { { "savedURL", "https://a.example/" } } } } } });
    // A chain of 100,000 folders.
    items.push_back({ { "id", "PIN2" }, { "childrenIds", { "F0" } } });
    // The last folder, F99999, names F100000, which has no item, so the chain also ends on an
    // unknown id.
    for (int index = 0; index < 100000; ++index)
        items.push_back({ { "id", "F" + std::to_string(index) }, { "childrenIds", { "F" + std::to_string(index + 1) } } });
    // In containerIDs, the word "pinned" is followed by the id of the item whose children are the
    // space's pinned tabs.
    nlohmann::json spaces = nlohmann::json::array({
        { { "title", "Boucle" }, { "containerIDs", { "pinned", "PIN" } } },
        { { "title", "Chaîne" }, { "containerIDs", { "pinned", "PIN2" } } },
    });
    // The list is spelled with json::array because nlohmann reads braces holding only string-keyed
    // pairs as an object.
    nlohmann::json file = { { "sidebar", { { "containers", nlohmann::json::array({ { { "items", items }, { "spaces", spaces } } }) } } } };

    auto counts = importArcSpaces(world.browser, sidebar(file.dump()));
    EXPECT_EQ(counts.spaces, 2);
    // TAB is the one tab with an address; none of the folders read from the chain is counted.
    EXPECT_EQ(counts.tabs, 1);
    std::string expected = "Perso{ill-maison}[(Nouvel onglet)] Travail{ill-travail}[] Boucle{briefcase.fill}[(Boucle)[a.example]] Chaîne";
    // Compared as a prefix that stops at the name "Chaîne", because what follows is the whole
    // nested chain, whose length depends on the nesting limit.
    EXPECT_EQ(describe(world.browser).substr(0, expected.size()), expected);
    // The chain stops at the deepest nesting any file is read to.
    size_t depth = 0;
    // Follows the first child from the fourth space's first tab, which itself counts as 1, down to
    // a tab without children.
    for (auto tab = world.browser.workspaces.get()[3]->tabs.get().front(); tab; tab = tab->children.get().empty() ? nullptr : tab->children.get().front())
        ++depth;
    EXPECT_EQ(depth, BrowserImporter::maximumNesting);
}

TEST_F(ArcSidebarImportTest, topAppsStopAtTwelveFavorites)
{
    std::vector<Favorite> held;
    // Twelve favorites at different addresses, held0 to held11, fill the list before the import.
    // The same fixture adds two favorites to a world without these, so a count of 0 comes from the
    // limit.
    for (int index = 0; index < 12; ++index)
        held.push_back({ Uuid::random(), "Tenu", *Url::parse("https://held" + std::to_string(index) + ".example/") });
    world.browser.importFavorites(held);
    EXPECT_EQ(importArcSpaces(world.browser, test::importFixture("arc-StorableSidebar.json")).favorites, 0);
}

TEST_F(ArcSidebarImportTest, spaceIconsRunThroughTheStockSymbolsAndStayOnTheLast)
{
    nlohmann::json items = nlohmann::json::array();
    nlohmann::json spaces = nlohmann::json::array();
    // Every space gets a container and a tab of its own, with distinct ids and addresses.
    for (int index = 0; index < 15; ++index) {
        std::string pin = "PIN" + std::to_string(index);
        std::string tab = "TAB" + std::to_string(index);
        items.push_back({ { "id", pin }, { "childrenIds", { tab } } });
        items.push_back({ { "id", tab }, { "data", { { "tab", { { "savedURL", "https://s" + std::to_string(index) + ".example/" } } } } } });
        spaces.push_back({ { "title", "Espace " + std::to_string(index) }, { "containerIDs", { "pinned", pin } } });
    }
    nlohmann::json file = { { "sidebar", { { "containers", nlohmann::json::array({ { { "items", items }, { "spaces", spaces } } }) } } } };
    EXPECT_EQ(importArcSpaces(world.browser, sidebar(file.dump())).spaces, 15);
    const auto& all = world.browser.workspaces.get();
    // With two spaces there beforehand, index 2 is "Espace 0", 15 is "Espace 13" and 16 is "Espace
    // 14". The last two share an icon, so the series does not start over at briefcase.fill.
    EXPECT_EQ(all[2]->icon.get(), "briefcase.fill");
    EXPECT_EQ(all[15]->icon.get(), "chevron.left.forwardslash.chevron.right");
    EXPECT_EQ(all[16]->icon.get(), "chevron.left.forwardslash.chevron.right");
}

TEST(ArcSidebar, thereIsOneToImportOnlyWhereAFileIsGiven)
{
    test::TemporaryFolder folder;
    SourcePlaces places { folder.path(), folder.file("config") };
    EXPECT_FALSE(BrowserImporter::hasArcSidebar(places));
    // A path alone is not enough: nothing exists there yet, so the answer stays false.
    places.arcSidebar = folder.file("StorableSidebar.json");
    EXPECT_FALSE(BrowserImporter::hasArcSidebar(places));
    // An empty object is enough for a yes, although it holds no sidebar: the answer does not
    // depend on there being spaces to import.
    writeAtomically("{}", *places.arcSidebar);
    EXPECT_TRUE(BrowserImporter::hasArcSidebar(places));
}

}
}
