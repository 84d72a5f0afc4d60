// The command bar driven from the keyboard of a real window, over real pages.
#include "LiveWindow.h"
#include "TestWaits.h"

#include "design/Fonts.h"
#include "shell/CommandBarView.h"
#include "shell/ContentArea.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace vantrel::test {
namespace {

std::string textPage(const std::string& title)
{
    return "<html><head><title>" + title + "</title></head><body><p>" + title + "</p></body></html>";
}

// The address as a person types it: no scheme, the program adds it.
std::string typed(const PageServer& server, const std::string& path)
{
    std::string url = server.url(path);
    return url.substr(std::string("http://").size());
}

class CommandBarKeysTest : public LiveWindowTest {
protected:
    CommandBarKeysTest()
    {
        for (const char* path : { "/p1.html", "/p2.html", "/form.html", "/video.html", "/a.html", "/b.html", "/c.html", "/d.html" })
            server.page(path, textPage(path + 1));
    }

    PageServer server;
};

TEST_F(CommandBarKeysTest, ctrlLOnALoadedPageSelectsTheAddressSoTypingReplacesIt)
{
    auto tab = addTab("p1", server.url("/p1.html"));
    world.browser.select(tab);
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(waitForPage(tab, server.url("/p1.html")));
    // The reader clicks into the page first: the keyboard is the page's.
    ASSERT_TRUE(input().clickCentre(view().contentArea()));

    ASSERT_TRUE(input().key("ctrl+l"));
    ASSERT_TRUE(runUntil([&] { return view().commandBar() != nullptr; }, 5));
    CommandBarView& bar = *view().commandBar();
    EXPECT_EQ(bar.text(), server.url("/p1.html"));
    EXPECT_TRUE(bar.field().is_focus());
    int start = 0;
    int end = 0;
    ASSERT_TRUE(bar.field().get_selection_bounds(start, end)) << "the address is selected whole";
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, static_cast<int>(g_utf8_strlen(server.url("/p1.html").c_str(), -1)));

    std::string address = typed(server, "/p2.html");
    ASSERT_TRUE(input().type(address));
    // On a busy machine the program may still be reading the keys: wait for
    // the typed text rather than look at it half typed (the old address is
    // longer than the new one, so its length says nothing).
    EXPECT_TRUE(runUntil([&] { return bar.text() == address; }, 10));
    EXPECT_EQ(bar.text(), address) << "typing replaced the address instead of appending to it";
    // The arrow keys still move in the text rather than in the rows.
    ASSERT_TRUE(input().keys({ "Left", "Left", "Right" }));
    EXPECT_TRUE(runUntil([&] { return bar.field().get_position() == static_cast<int>(address.size()) - 1; }, 10));
    EXPECT_EQ(bar.text(), address);

    ASSERT_TRUE(input().key("Return"));
    EXPECT_TRUE(waitForPage(tab, server.url("/p2.html"))) << "the address typed loads in the same tab";
    EXPECT_EQ(world.browser.activeTab(), tab);
    EXPECT_TRUE(runUntil([&] { return view().commandBar() == nullptr; }, 5));
}

TEST_F(CommandBarKeysTest, ctrlLWithoutAnAddressOpensAnEmptyBar)
{
    auto blank = addTab("Nouvel onglet");
    world.browser.select(blank);
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(input().key("ctrl+l"));
    ASSERT_TRUE(runUntil([&] { return view().commandBar() != nullptr; }, 5));
    EXPECT_EQ(view().commandBar()->text(), "");
    ASSERT_TRUE(input().type("zz"));
    EXPECT_TRUE(runUntil([&] { return view().commandBar()->text() == "zz"; }, 10)) << view().commandBar()->text();
    ASSERT_TRUE(input().key("Escape"));
    EXPECT_TRUE(runUntil([&] { return view().commandBar() == nullptr; }, 5));
}

// ">" turns the bar to the program's commands; the list reads over the
// window. With VANTREL_PICTURES set, the window is kept there as drawn, in
// the program's own typefaces.
TEST_F(CommandBarKeysTest, aGreaterThanSignListsTheCommandsAndTheyRead)
{
    const char* folder = std::getenv("VANTREL_PICTURES");
    if (folder)
        registerAppFonts();
    auto blank = addTab("Nouvel onglet");
    world.browser.select(blank);
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(input().key("ctrl+l"));
    ASSERT_TRUE(runUntil([&] { return view().commandBar() != nullptr; }, 5));
    ASSERT_TRUE(input().type(">"));
    ASSERT_TRUE(runUntil([&] { return view().commandBar()->text() == ">" && !view().commandBar()->suggestions().empty(); }, 10));
    ASSERT_TRUE(input().waitUntilResting(*view().commandBar()));
    ASSERT_TRUE(waitForFrames(*view().commandBar()));
    if (folder)
        measureTexts(mainWindow(), std::string(folder) + "/command-bar-commands.png");
    EXPECT_EQ(contrastFaultLines(*view().commandBar(), "Commandes"), "");
    ASSERT_TRUE(input().key("Escape"));
    EXPECT_TRUE(runUntil([&] { return view().commandBar() == nullptr; }, 5));
}

TEST_F(CommandBarKeysTest, openingSubmittingAndReopeningAtOnceNeverCarriesTheOldText)
{
    auto first = addTab("p1", server.url("/p1.html"));
    world.browser.select(first);
    openMainWindow();
    ASSERT_TRUE(input().available());
    ASSERT_TRUE(waitForPage(first, server.url("/p1.html")));

    // Every key of several openings waits in the queue before the program
    // reads the first: each Ctrl+T follows the Return before it at once.
    const std::vector<std::string> paths { "/form.html", "/video.html", "/a.html", "/b.html", "/c.html", "/d.html" };
    std::vector<std::string> keys;
    auto opening = [&](const char* shortcut, const std::string& text) {
        keys.push_back(shortcut);
        auto typing = RealInput::keysFor(text);
        keys.insert(keys.end(), typing.begin(), typing.end());
        keys.push_back("Return");
    };
    for (const auto& path : paths)
        opening("ctrl+t", typed(server, path));
    // Ctrl+L on the last page, then a new address over it, also at once.
    opening("ctrl+l", typed(server, "/p2.html"));
    ASSERT_TRUE(input().burst(keys));

    std::set<std::string> expected;
    for (const auto& path : paths)
        expected.insert(server.url(path));
    auto shown = [&] {
        std::set<std::string> urls;
        for (const auto& tab : BrowserStore::flattenTabs(world.browser.currentTabs())) {
            if (tab != first && tab->url.get())
                urls.insert(tab->url.get()->absoluteString());
        }
        return urls;
    };
    // The last new tab went on to the Ctrl+L address.
    expected.erase(server.url("/d.html"));
    expected.insert(server.url("/p2.html"));
    EXPECT_TRUE(runUntil([&] { return shown() == expected; }, 30));
    EXPECT_EQ(shown(), expected);
    EXPECT_EQ(first->url.get()->absoluteString(), server.url("/p1.html"));
    EXPECT_TRUE(runUntil([&] { return view().commandBar() == nullptr && !world.browser.commandBar.get(); }, 5));
}

TEST_F(CommandBarKeysTest, aBarOpenedAgainBeforeTheOldOneWentStartsFromTheNewState)
{
    auto tab = addTab("p1", server.url("/p1.html"));
    world.browser.select(tab);
    openMainWindow();
    world.browser.openCommandBar(true);
    ASSERT_TRUE(view().commandBar());
    view().commandBar()->setText("reste d'avant");
    // Closed and opened again in one turn of the main loop.
    world.browser.commandBar.set(std::nullopt);
    world.browser.openCommandBar(false);
    ASSERT_TRUE(view().commandBar());
    EXPECT_EQ(view().commandBar()->text(), server.url("/p1.html"));
    EXPECT_EQ(view().commandBar()->index(), 0);
    ASSERT_TRUE(runPast(0.1));
    ASSERT_TRUE(view().commandBar());
    EXPECT_EQ(view().commandBar()->text(), server.url("/p1.html"));
    EXPECT_FALSE(view().commandBar()->badgeShown());
}

}
}
