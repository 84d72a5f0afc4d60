/*
 * Tests of what a pane puts over a web page or in its place: the notice of blocked trackers and
 * ads, the peek card and the audio focus placeholder. They change values of the tab, the store or
 * the settings and look at what the widgets make of them. Where a pane follows only later, the
 * main loop runs until it has caught up. The notice's wording and the card's geometry are checked
 * on their own, without a pane.
 */
#include "WindowTestSupport.h"

#include "design/ChromeIconButton.h"
#include "shell/AudioFocusPlaceholder.h"
#include "shell/PaneView.h"
#include "shell/PeekCard.h"
#include "shell/ShieldPop.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Trackers take the first line and ads the second, with a plus sign. With no trackers the ads move
// up to the first line and lose the sign, so 0 and 3 give "3 pubs masquées" and no second line.
TEST(ShieldPopTest, theSentenceCountsTrackersThenAds)
{
    struct Case {
        int64_t trackers;
        int64_t ads;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        { 1, 0, "1 traqueur bloqué", nullptr },
        { 3, 0, "3 traqueurs bloqués", nullptr },
        { 0, 1, "1 pub masquée", nullptr },
        { 0, 3, "3 pubs masquées", nullptr },
        { 2, 1, "2 traqueurs bloqués", "+ 1 pub masquée" },
        { 1, 12000, "1 traqueur bloqué", "+ 12000 pubs masquées" },
    };
    for (const auto& testCase : cases) {
        auto sentence = ShieldPop::sentence(testCase.trackers, testCase.ads);
        EXPECT_EQ(sentence.first, testCase.first);
        // Null stands for no second line and has to become an empty optional first, since a
        // std::string cannot be made from a null pointer.
        EXPECT_EQ(sentence.second, testCase.second ? std::optional<std::string>(testCase.second) : std::nullopt);
    }
}

class PageLayersTest : public test::WindowTest { };

TEST_F(PageLayersTest, theShieldNoticeRisesWithTheCountsAndFadesAfterTheLastRise)
{
    auto tab = addTab("Page");
    // Declared before the notice, whose scheduler writes into it, so that it outlives the notice.
    std::vector<std::function<void()>> hides;
    // Stands in for the real timer: each hide is collected for the test to run by hand, so nothing
    // waits for the delay. The notice still gets a handle, to an empty job an hour away.
    ShieldPop pop(tab, [&](double delay, std::function<void()> work) {
        EXPECT_DOUBLE_EQ(delay, ShieldPop::hideDelay);
        hides.push_back(std::move(work));
        return MainQueue::postAfter(3600, [] { });
    });
    EXPECT_FALSE(pop.isShown());

    tab->trackersBlocked.set(2);
    tab->adsBlocked.set(1);
    EXPECT_TRUE(pop.isShown());
    EXPECT_EQ(pop.firstLine(), "2 traqueurs bloqués");
    EXPECT_EQ(pop.secondLine(), Glib::ustring("+ 1 pub masquée"));
    // Two rises, two hides asked for: each rise sets the delay going anew.
    ASSERT_EQ(hides.size(), 2u);

    // The hide of the last rise hides it; a click hides it at once.
    hides.back()();
    EXPECT_FALSE(pop.isShown());
    tab->trackersBlocked.set(3);
    EXPECT_TRUE(pop.isShown());
    pop.dismiss();
    EXPECT_FALSE(pop.isShown());

    // A new page resets the counts: nothing shows until the next rise.
    tab->trackersBlocked.set(4);
    EXPECT_TRUE(pop.isShown());
    // A falling count hides the notice at once, without a scheduled hide being run.
    tab->trackersBlocked.set(0);
    tab->adsBlocked.set(0);
    EXPECT_FALSE(pop.isShown());
    EXPECT_FALSE(pop.get_visible());
}

// The notice exists only while the pane shows a web page and the setting is on. It is absent on
// the new tab page, appears when that page is left and goes again with the setting.
TEST_F(PageLayersTest, theShieldNoticeFollowsItsSetting)
{
    auto tab = addTab("Page", "http://127.0.0.1:9/");
    tab->internalPage.set(InternalPage::newTab);
    PaneView pane(world.browser, world.settings, tab, Pane::primary);
    EXPECT_FALSE(pane.shieldPop());
    tab->internalPage.set(std::nullopt);
    ASSERT_TRUE(test::runUntil([&] { return pane.shieldPop() != nullptr; }));
    world.settings.trackerToast.set(false);
    ASSERT_TRUE(test::runUntil([&] { return pane.shieldPop() == nullptr; }));
    tab->tearDown();
}

// Starts each test with a peek already open over a page. The constructor waits for the card
// because the pane builds it after openPeek(), and the tests dereference peekCard() straight away.
class PeekCardTest : public test::WindowTest {
protected:
    PeekCardTest()
    {
        server.page("/", "<html><head><title>Accueil</title></head><body>Accueil</body></html>");
        server.page("/peek", "<html><head><title>Coup d'oeil</title></head><body>Lien</body></html>");
        page = addTab("Accueil", server.url("/"));
        world.browser.select(page);
        pane = std::make_unique<PaneView>(world.browser, world.settings, page, Pane::primary);
        show(*pane);
        world.browser.openPeek(*Url::parse(server.url("/peek")));
        EXPECT_TRUE(test::runUntil([&] { return pane->peekCard() != nullptr; }));
    }

    // The card's end is waited for in the pane first; by then the store must have dropped its peek
    // too.
    void waitUntilGone()
    {
        EXPECT_TRUE(test::runUntil([&] { return pane->peekCard() == nullptr; }));
        EXPECT_FALSE(world.browser.peek.get());
    }

    test::PageServer server;
    std::shared_ptr<BrowserTab> page;
    // Declared last and so destroyed first, while the tab and the server it shows are still there.
    std::unique_ptr<PaneView> pane;
};

TEST_F(PeekCardTest, theCardShowsThePeekAndClosesFromItsButton)
{
    auto& card = *pane->peekCard();
    EXPECT_TRUE(card.shown());
    EXPECT_EQ(card.hostText(), "127.0.0.1");
    EXPECT_EQ(card.closeButton().get_tooltip_text(), "Fermer (Échap)");
    EXPECT_EQ(card.besideButton().get_tooltip_text(), "Ouvrir en vue côte à côte");
    // activate() plays the press on a timer before the handlers run, so the result shows only once
    // the main loop has turned.
    card.closeButton().activate();
    waitUntilGone();
}

TEST_F(PeekCardTest, aClickOnTheBackdropClosesIt)
{
    pane->peekCard()->backdropClicked();
    waitUntilGone();
}

TEST_F(PeekCardTest, keepingItMakesANewSelectedTab)
{
    pane->peekCard()->keepButton().activate();
    waitUntilGone();
    auto selected = world.browser.activeTab();
    ASSERT_TRUE(selected);
    // The peek becomes a tab of its own; the page it was opened from is not navigated.
    EXPECT_NE(selected, page);
    EXPECT_EQ(selected->url.get()->absoluteString(), server.url("/peek"));
}

TEST_F(PeekCardTest, besideOpensItInTheSecondPane)
{
    pane->peekCard()->besideButton().activate();
    waitUntilGone();
    auto secondary = world.browser.tabWithID(world.browser.secondaryID.get());
    ASSERT_TRUE(secondary);
    EXPECT_EQ(secondary->url.get()->absoluteString(), server.url("/peek"));
}

// In a pane of 1000 by 700 the card leaves 60 on the left and right and 34 above and below: 1000 -
// 120 = 880 wide, 700 - 68 = 632 high.
TEST(PeekCardFrameTest, theCardKeepsItsMarginsInAnyPane)
{
    auto frame = PeekCard::cardFrame(1000, 700);
    EXPECT_EQ(frame.get_x(), 60);
    EXPECT_EQ(frame.get_y(), 34);
    EXPECT_EQ(frame.get_width(), 880);
    EXPECT_EQ(frame.get_height(), 632);
}

TEST_F(PageLayersTest, returningToThePageEndsTheAudioFocusOfThePanesOwnTab)
{
    auto left = addTab("Musique", "http://127.0.0.1:9/musique");
    auto right = addTab("Lecture", "http://127.0.0.1:9/lecture");
    world.browser.select(left);
    left->isAudioFocus.set(true);
    world.browser.secondaryID.set(right->id);
    // The focus is put on the other pane on purpose. Returning must act on the tab of the
    // placeholder's pane, not on the focused one, and must bring the focus back to the primary
    // pane.
    world.browser.focusedPane.set(Pane::secondary);

    PaneView pane(world.browser, world.settings, left, Pane::primary);
    ASSERT_EQ(pane.content(), PaneView::Content::audioFocus);
    ASSERT_TRUE(pane.placeholder());
    EXPECT_EQ(pane.placeholder()->titleText(), "Musique");
    pane.placeholder()->returnToPage();
    EXPECT_FALSE(left->isAudioFocus.get());
    EXPECT_FALSE(right->isAudioFocus.get());
    EXPECT_EQ(world.browser.focusedPane.get(), Pane::primary);
    EXPECT_EQ(pane.content(), PaneView::Content::webPage);
    EXPECT_EQ(world.browser.toasts.get().back().title, "Focus Audio désactivé");
}

}
}
