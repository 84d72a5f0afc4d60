/*
 * Follows ordinary browsing through a tab: loads, the title, the address, the progress and the
 * back and forward state. The view changes these through the main loop, so tests wait for a value
 * that only the new page can give before they check the rest.
 */
#include "WebTestSupport.h"

#include "browser/BrowserTab.h"
#include "library/HistoryStore.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

class PageFlowTest : public WebTest {
protected:
    TestServer server;
};

TEST_F(PageFlowTest, titleAddressProgressAndHistoryButtonsReachTheTab)
{
    server.page("/first", "<title>Première page</title><a id=next href=/second>suite</a>");
    server.page("/second", "<title>Deuxième page</title>");
    auto tab = openTab();
    int progressChanges = 0;
    // Counts changes along the way, since the final value of 1.0 alone would not show that
    // progress was ever reported.
    tab->progress.changed().connect([&] { ++progressChanges; });

    ASSERT_TRUE(loadAndWait(tab, server.url("/first")));
    ASSERT_TRUE(runUntil([&] { return tab->title.get() == "Première page"; }, pageTimeout));
    EXPECT_EQ(tab->url.get()->absoluteString(), server.url("/first"));
    EXPECT_TRUE(runUntil([&] { return tab->progress.get() == 1.0 && !tab->isLoading.get(); }, pageTimeout));
    EXPECT_GT(progressChanges, 0);
    EXPECT_FALSE(tab->canGoBack.get());

    ASSERT_TRUE(loadAndWait(tab, server.url("/second")));
    EXPECT_TRUE(runUntil([&] { return tab->title.get() == "Deuxième page" && tab->canGoBack.get(); }, pageTimeout));
    EXPECT_FALSE(tab->canGoForward.get());

    tab->controller->goBack();
    // The wait names the address it wants, so that the second page, still shown when goBack
    // returns, does not satisfy it.
    ASSERT_TRUE(waitForPage(tab, [&](const std::string& address) { return address == server.url("/first"); }));
    EXPECT_TRUE(runUntil([&] { return tab->canGoForward.get() && tab->title.get() == "Première page"; }, pageTimeout));
}

TEST_F(PageFlowTest, aPageWithoutTitleKeepsTheTabsPreviousTitle)
{
    server.page("/titled", "<title>Avec titre</title>");
    server.page("/untitled", "<p>rien</p>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/titled")));
    ASSERT_TRUE(runUntil([&] { return tab->title.get() == "Avec titre"; }, pageTimeout));
    ASSERT_TRUE(loadAndWait(tab, server.url("/untitled")));
    // The address has to change first: the old title is expected to stay, so checking it earlier
    // would pass without the new page.
    ASSERT_TRUE(runUntil([&] { return tab->url.get()->absoluteString() == server.url("/untitled"); }, pageTimeout)) << "the address never changed";
    EXPECT_EQ(tab->title.get(), "Avec titre");
}

}
