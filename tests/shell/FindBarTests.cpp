/*
 * Tests the find bar against a small page served locally and loaded in a real pane. Changing the
 * field starts a search in the tab's web view, whose answer comes back later through the main
 * loop, so tests wait for it before reading the indicator. The bar's result has three states: no
 * answer, found and not found. A newer search replaces an older one, and the browser's showFind
 * flag decides whether the primary pane has a bar at all.
 */
#include "WindowTestSupport.h"
#include "TestWaits.h"

#include "design/ChromeIconButton.h"
#include "shell/FindBar.h"
#include "shell/PaneView.h"
#include "web/PageFind.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// In seconds, for page loads and search answers.
constexpr double pageTimeout = 30;

class FindBarTest : public test::WindowTest {
protected:
    FindBarTest()
    {
        // The tests rely on these words: "girafe" and a lowercase "abc" are present, "Abcz" and
        // "zzzz" are not.
        server.page("/", "<html><body><p>Une girafe, puis une autre girafe.</p><p>abc</p></body></html>");
    }

    // A web page in the primary pane, loaded, with the find bar open.
    FindBar& openFindBar()
    {
        tab = addTab("Page", server.url("/"));
        world.browser.select(tab);
        pane = std::make_unique<PaneView>(world.browser, world.settings, tab, Pane::primary);
        show(*pane);
        // Not loading isn't enough on its own, since a load that has not begun looks the same; the
        // controller and full progress rule that out.
        EXPECT_TRUE(test::runUntil([&] { return tab->controller && !tab->isLoading.get() && tab->progress.get() >= 1.0; }, pageTimeout));
        world.browser.showFind.set(true);
        // The pane adds the bar in response to the flag, so the main loop may have to run first.
        // The returned reference is valid only while the pane keeps its bar.
        EXPECT_TRUE(test::runUntil([&] { return pane->findBar() != nullptr; }));
        return *pane->findBar();
    }

    test::PageServer server;
    std::shared_ptr<BrowserTab> tab;
    // Declared last, so it is destroyed before the tab it shows and the server.
    std::unique_ptr<PaneView> pane;
};

TEST_F(FindBarTest, typingFindsTextIgnoringCaseAndSaysWhenNothingMatches)
{
    auto& bar = openFindBar();
    EXPECT_TRUE(test::runUntil([&] { return bar.field().is_focus(); }));
    EXPECT_FALSE(bar.indicatorShown());
    EXPECT_FALSE(bar.previousButton().get_sensitive());

    bar.field().set_text("Abc");
    ASSERT_TRUE(test::runUntil([&] { return bar.found().has_value(); }, pageTimeout));
    EXPECT_EQ(bar.found(), true);
    EXPECT_TRUE(bar.indicatorShown());
    EXPECT_EQ(bar.indicatorText(), "trouvé");
    EXPECT_TRUE(bar.nextButton().get_sensitive());

    bar.field().set_text("Abcz");
    // An empty optional doesn't equal false, so this waits for a real negative answer.
    ASSERT_TRUE(test::runUntil([&] { return bar.found() == false; }, pageTimeout));
    EXPECT_EQ(bar.indicatorText(), "aucun résultat");

    // Clearing the field refuses the search: no indicator, no arrows.
    bar.field().set_text("");
    // Checks that there is no answer at all, not that the answer is negative.
    EXPECT_FALSE(bar.found());
    EXPECT_FALSE(bar.indicatorShown());
    EXPECT_FALSE(bar.nextButton().get_sensitive());
}

TEST_F(FindBarTest, eachChangeSearchesAndOnlyTheNewestAnswerCounts)
{
    auto& bar = openFindBar();
    bar.field().set_text("g");
    bar.field().set_text("gi");
    EXPECT_EQ(bar.searchesStarted(), 2);
    // A search that finds nothing, at once superseded by one that finds.
    bar.field().set_text("zzzz");
    bar.field().set_text("girafe");
    ASSERT_TRUE(test::runUntil([&] { return bar.found().has_value(); }, pageTimeout));
    // A late answer to an older search does not replace it.
    ASSERT_TRUE(test::runPast(0.5));
    EXPECT_EQ(bar.found(), true);
    EXPECT_EQ(bar.indicatorText(), "trouvé");

    // Return and the arrows search again in the same text.
    bar.search(false);
    bar.search(true);
    // Four text changes and two explicit searches make 6.
    EXPECT_EQ(bar.searchesStarted(), 6);
    ASSERT_TRUE(test::runUntil([&] { return bar.found() == true; }, pageTimeout));
}

TEST_F(FindBarTest, theWebLayerHandsOnlyTheNewestAnswer)
{
    openFindBar();
    std::vector<std::string> answers;
    // Both searches start before the main loop runs again, so the second supersedes the first.
    // Every answer is recorded, so a stale or repeated one would show in the list.
    EXPECT_TRUE(PageFind::find(*tab, "zzzz", PageFind::Direction::forwards, [&](bool found) { answers.push_back(found ? "zzzz trouvé" : "zzzz absent"); }));
    EXPECT_TRUE(PageFind::find(*tab, "girafe", PageFind::Direction::forwards, [&](bool found) { answers.push_back(found ? "girafe trouvé" : "girafe absent"); }));
    ASSERT_TRUE(test::runUntil([&] { return !answers.empty(); }, pageTimeout));
    // The superseded search never answers, even late.
    ASSERT_TRUE(test::runPast(0.5));
    EXPECT_EQ(answers, (std::vector<std::string> { "girafe trouvé" }));
}

TEST_F(FindBarTest, aTabWithoutWebViewShowsNoIndicatorAndEscapeCloses)
{
    auto& bar = openFindBar();
    tab->suspend();
    ASSERT_FALSE(tab->controller);
    bar.field().set_text("girafe");
    EXPECT_FALSE(bar.found());
    EXPECT_FALSE(bar.indicatorShown());
    // A refused search isn't counted.
    EXPECT_EQ(bar.searchesStarted(), 0);

    bar.close();
    EXPECT_FALSE(world.browser.showFind.get());
    // The pane drops its bar after the flag changes, so bar must not be used from here on.
    ASSERT_TRUE(test::runUntil([&] { return pane->findBar() == nullptr; }));
}

TEST_F(FindBarTest, theFindBarBelongsToThePrimaryPaneOnly)
{
    auto left = addTab("Gauche");
    auto right = addTab("Droite", server.url("/"));
    world.browser.select(left);
    world.browser.secondaryID.set(right->id);
    // Even with the focus on the secondary pane, the bar must not appear there.
    world.browser.focusedPane.set(Pane::secondary);
    PaneView secondary(world.browser, world.settings, right, Pane::secondary);
    world.browser.showFind.set(true);
    // An absence can't be waited for, so the loop runs for a fixed time to let a wrong bar appear.
    ASSERT_TRUE(test::runPast(0.1));
    EXPECT_EQ(secondary.findBar(), nullptr);
    EXPECT_EQ(secondary.content(), PaneView::Content::webPage);
}

}
}
