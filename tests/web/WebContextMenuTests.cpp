#include "WebTestSupport.h"

#include "web/WebContextMenu.h"

#include <gtest/gtest.h>

namespace vantrel {

class WebContextMenuTest : public test::WebTest {
protected:
    WebContextMenuTest()
    {
        server.page("/", "<html><head><title>Départ</title></head><body><a href='/cible'>lien</a></body></html>");
        server.page("/cible", "<html><head><title>Cible</title></head><body>Cible</body></html>");
        server.page("/autre", "<html><head><title>Autre</title></head><body>Autre</body></html>");
    }

    test::TestServer server;
};

TEST_F(WebContextMenuTest, theOtherPaneItemAppearsOnlyWithASecondPane)
{
    auto tab = openTab();
    std::vector<std::string> single { "Garder dans le Notebook", "Supprimer cet élément (Zap)", "Dupliquer en session isolée" };
    EXPECT_EQ(contextMenuItemTitles(store(), *tab), single);

    store().openInSecondaryPane(*Url::parse(server.url("/autre")), tab);
    auto titles = contextMenuItemTitles(store(), *tab);
    ASSERT_EQ(titles.size(), 4u);
    EXPECT_EQ(titles[1], "Ouvrir le lien dans le volet voisin");
}

TEST_F(WebContextMenuTest, theLinkOpensInTheOtherPaneFromEitherSide)
{
    auto primary = openTab();
    ASSERT_TRUE(loadAndWait(primary, server.url("/")));
    store().select(primary, Pane::primary);
    store().openInSecondaryPane(*Url::parse(server.url("/autre")), primary);
    auto secondary = store().tabWithID(store().secondaryID.get());
    ASSERT_TRUE(secondary);
    ASSERT_NE(secondary, primary);

    // From the primary pane the link goes to the secondary one.
    primary->lastContextLink = Url::parse(server.url("/cible"));
    ASSERT_EQ(store().selectedID.get(), primary->id);
    openContextLinkInOtherPane(*controllerOf(primary));
    secondary = store().tabWithID(store().secondaryID.get());
    ASSERT_TRUE(secondary);
    ASSERT_TRUE(test::runUntil([&] { return secondary->url.get() && secondary->url.get()->absoluteString() == server.url("/cible"); }, test::pageTimeout));

    // From the secondary pane it loads into the primary pane's tab.
    secondary->ensureController();
    secondary->lastContextLink = Url::parse(server.url("/autre"));
    ASSERT_TRUE(controllerOf(secondary));
    openContextLinkInOtherPane(*controllerOf(secondary));
    EXPECT_TRUE(test::runUntil([&] { return primary->url.get() && primary->url.get()->absoluteString() == server.url("/autre"); }, test::pageTimeout));
}

TEST_F(WebContextMenuTest, nothingHappensWithoutALinkUnderThePointer)
{
    auto primary = openTab();
    ASSERT_TRUE(loadAndWait(primary, server.url("/")));
    store().openInSecondaryPane(*Url::parse(server.url("/autre")), primary);
    auto before = store().secondaryID.get();
    primary->lastContextLink.reset();
    openContextLinkInOtherPane(*controllerOf(primary));
    EXPECT_EQ(store().secondaryID.get(), before);
    EXPECT_EQ(primary->url.get()->absoluteString(), server.url("/"));
}

}
