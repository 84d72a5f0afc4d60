/*
 * Drives the simple screen with real pointer and key input and checks what it shows against the
 * browser store behind it. A test fills the store through the fixture's helpers, calls openView,
 * then acts either on the store or on a widget and looks at the other side. Data set before
 * openView tests the first build of the screen, and data set after it tests the updates. Results
 * that arrive through the main loop are polled with settleUntil or runUntil before they are
 * compared, while plain checks right after a change demand that it took effect at once.
 */
#include "SimpleTestSupport.h"
#include "TestWaits.h"

#include "shell/PaneView.h"
#include "simple/BigButton.h"
#include "simple/PageChip.h"
#include "simple/SimpleSearchField.h"
#include "storage/SettingsStore.h"

#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

namespace vantrel::test {
namespace {

// Adds a reading of the chip strip to the shared fixture, which supplies the world, the window,
// the view and the input.
class SimpleModeViewTest : public SimpleTest {
protected:
    // Reads the labels on screen, not the tabs' own titles, so a test sees what the user sees, in
    // strip order. The list is built afresh on each call, which lets settleUntil poll it while
    // chips are added and removed.
    std::vector<std::string> chipTitles()
    {
        std::vector<std::string> titles;
        for (auto* chip : view().chips())
            titles.push_back(chip->titleLabel().get_text());
        return titles;
    }
};

TEST_F(SimpleModeViewTest, theBarWithoutAPageOffersOnlyWhatCanBeDone)
{
    // No tab is added first, so this is the screen with nothing to reload, zoom or go back to.
    openView();
    EXPECT_FALSE(view().backButton().get_sensitive());
    EXPECT_FALSE(view().reloadButton().get_sensitive());
    EXPECT_FALSE(view().smallerButton().get_sensitive());
    EXPECT_FALSE(view().largerButton().get_sensitive());
    EXPECT_TRUE(view().homeButton().get_sensitive());
    EXPECT_TRUE(view().helpButton().get_sensitive());
    // The keep button is hidden outright, unlike the page controls above, which stay in place but
    // insensitive.
    EXPECT_FALSE(view().keepButton().get_visible());
    EXPECT_NE(view().home(), nullptr);
    EXPECT_EQ(view().pane(), nullptr);
    // Every control says what it is.
    for (auto* button : { &view().backButton(), &view().reloadButton(), &view().homeButton(), &view().smallerButton(), &view().largerButton(),
             &view().helpButton() })
        EXPECT_EQ(std::string(button->get_tooltip_text()), button->label());
    EXPECT_EQ(view().backButton().label(), "Retour");
    EXPECT_EQ(view().searchField().entry().get_placeholder_text(), "Que cherchez-vous ? Tapez ici puis appuyez sur Entrée");
    // Big enough to hit.
    EXPECT_GE(view().backButton().get_width(), BigButton::minimumWidth);
    EXPECT_GE(view().backButton().get_height(), BigButton::height);
    EXPECT_GE(view().searchField().get_height(), SimpleSearchField::height);
}

TEST_F(SimpleModeViewTest, aDisabledButtonRunsNothing)
{
    // The button's callback holds a reference to this counter, so it counts the runs directly.
    int runs = 0;
    auto* button = Gtk::make_managed<BigButton>("star", "Garder", false, [&runs] { ++runs; });
    show(*button);
    RealInput input(*window);
    input.focus();
    input.clickCentre(*button);
    // The wait gives a wrongly accepted click time to arrive. A zero read straight after the click
    // would also pass if the click had simply not been handled yet.
    ASSERT_TRUE(runPast(0.5));
    EXPECT_EQ(runs, 0);
    // The same button and the same click now work, which proves that the first click was refused
    // and did not just miss its target.
    button->setEnabled(true);
    input.clickCentre(*button);
    // The click is read a moment later on a busy machine.
    EXPECT_TRUE(settleUntil([&] { return runs == 1; }));
    EXPECT_EQ(runs, 1);
}

TEST_F(SimpleModeViewTest, thePageAreaShowsTheHomeOrTheActivePage)
{
    auto home = addSelectedTab("Nouvel onglet");
    auto page = addTab("Recettes", localPage("/recettes.html", "Recettes"));
    // This tab is built by hand to get an internal page, so its store handle has to be set here
    // and it has to be placed in the tab list below.
    auto notebook = BrowserTab::create({ .internalPage = InternalPage::notebook });
    notebook->store = world.browser.weakHandle();
    world.browser.setCurrentTabs({ home, page, notebook });
    openView();
    EXPECT_NE(view().home(), nullptr);

    world.browser.select(page);
    // Both halves are needed: the home must be gone and the pane present, since the page area
    // holds one or the other.
    ASSERT_TRUE(settleUntil([&] { return !view().home() && view().pane(); })) << "the page never took the home's place";
    EXPECT_EQ(view().home(), nullptr);
    ASSERT_NE(view().pane(), nullptr);
    EXPECT_EQ(view().pane()->tab(), page);
    EXPECT_TRUE(view().reloadButton().get_sensitive());
    EXPECT_TRUE(view().largerButton().get_sensitive());
    EXPECT_TRUE(view().keepButton().get_visible());

    // An internal page other than the home goes through the pane, without
    // the keep button, reload or text size.
    world.browser.select(notebook);
    // The pane already exists for the previous page, so waiting for a non-null pane would succeed
    // at once. The wait is on the tab it shows.
    ASSERT_TRUE(settleUntil([&] { return view().pane() && view().pane()->tab() == notebook; })) << "the pane never showed the notebook";
    ASSERT_NE(view().pane(), nullptr);
    EXPECT_EQ(view().pane()->tab(), notebook);
    EXPECT_FALSE(view().keepButton().get_visible());
    EXPECT_FALSE(view().reloadButton().get_sensitive());
    EXPECT_FALSE(view().smallerButton().get_sensitive());

    // The way back is checked too: the pane has to go away when the home returns, not stay
    // underneath it.
    world.browser.select(home);
    ASSERT_TRUE(settleUntil([&] { return view().home() && !view().pane(); })) << "the home never came back";
    EXPECT_NE(view().home(), nullptr);
    EXPECT_EQ(view().pane(), nullptr);
    page->tearDown();
}

TEST_F(SimpleModeViewTest, onlyTopLevelTabsHaveChipsAndTheyCloseFromTwoOn)
{
    auto first = addSelectedTab("Recettes", localPage("/recettes.html", "Recettes"));
    auto child = BrowserTab::create({ .url = Url::parse("https://example.org/tarte"), .title = "Tarte" });
    child->store = world.browser.weakHandle();
    // The child gets its parent link as well as its place under that parent in the store; the
    // strip must leave it out.
    child->parent = first;
    world.browser.appendChild(first, child);
    openView();
    EXPECT_EQ(chipTitles(), std::vector<std::string>({ "Recettes" }));
    // With a single top-level tab the chip has no close button, although a child tab exists:
    // children do not count towards the two.
    EXPECT_EQ(view().chips().front()->closeButton(), nullptr);

    // A second top-level tab added while the view is open must both appear in the strip and give
    // the first chip its close button. The new tab is titled "Nouvel onglet", yet its chip reads
    // "Accueil".
    auto second = addTab("Nouvel onglet");
    ASSERT_TRUE(settleUntil([&] { return chipTitles() == std::vector<std::string>({ "Recettes", "Accueil" }); })) << "the chips never listed the new tab";
    EXPECT_EQ(chipTitles(), std::vector<std::string>({ "Recettes", "Accueil" }));
    for (auto* chip : view().chips())
        EXPECT_NE(chip->closeButton(), nullptr);
    // The highlight follows the primary pane's tab.
    EXPECT_TRUE(view().chips()[0]->selected());
    EXPECT_FALSE(view().chips()[1]->selected());

    // In private mode the strip lists the private pages.
    world.browser.enterPrivateMode();
    // The expected number is read from the store, so the test does not depend on how many private
    // pages the mode starts with. Equal counts could also come from the ordinary chips, hence the
    // look at each chip's tab below.
    ASSERT_TRUE(settleUntil([&] { return view().chips().size() == world.browser.privateTabs.get().size(); })) << "the chips never listed the private pages";
    ASSERT_EQ(view().chips().size(), world.browser.privateTabs.get().size());
    for (auto* chip : view().chips())
        EXPECT_TRUE(chip->tab()->isPrivate);
    // Leaving without animation, then comparing titles and order, shows that the ordinary strip is
    // rebuilt as it was.
    world.browser.exitPrivateMode(BrowserStore::Animated::no);
    ASSERT_TRUE(settleUntil([&] { return chipTitles() == std::vector<std::string>({ "Recettes", "Accueil" }); })) << "the chips never came back to the ordinary pages";
    EXPECT_EQ(chipTitles(), std::vector<std::string>({ "Recettes", "Accueil" }));
}

TEST_F(SimpleModeViewTest, aChipFollowsItsTabsTitleAndSelectsItWhenClicked)
{
    auto first = addSelectedTab("Recettes", localPage("/recettes.html", "Recettes"));
    auto second = addTab("Météo", localPage("/meteo.html", "Météo"));
    openView();
    // The label is compared without a wait in between, so the chip has to follow the title during
    // the set call itself.
    second->title.set("Météo du jour");
    EXPECT_EQ(view().chips()[1]->titleLabel().get_text(), "Météo du jour");

    // The second chip is clicked because the first tab is already selected; a click there would
    // change nothing.
    input().clickCentre(*view().chips()[1]);
    ASSERT_TRUE(settleUntil([&] { return world.browser.selectedID.get() == second->id; })) << "the click never selected the chip's page";
    EXPECT_EQ(world.browser.selectedID.get(), second->id);
    EXPECT_TRUE(view().chips()[1]->selected());
    // Selection has to reach three places: the store, the chip's highlight and the pane.
    EXPECT_EQ(view().pane()->tab(), second);
    first->tearDown();
    second->tearDown();
}

// Eight pages keep their titles whole: the strip scrolls instead of
// squeezing every chip, and the last chip is reached and taken by the
// pointer once scrolled to.
TEST_F(SimpleModeViewTest, manyChipsKeepTheirTitlesAndTheStripScrolls)
{
    std::vector<std::shared_ptr<BrowserTab>> tabs;
    tabs.push_back(addSelectedTab("Page numéro 1"));
    // Starts at 2 because the first page was added above as the selected one, which gives eight
    // tabs in all.
    for (int number = 2; number <= 8; ++number)
        tabs.push_back(addTab("Page numéro " + std::to_string(number)));
    openView();
    ASSERT_EQ(view().chips().size(), 8u);
    for (auto* chip : view().chips()) {
        SCOPED_TRACE(std::string(chip->titleLabel().get_text()));
        // The check asks the text layout whether it was shortened; the label's text would still
        // read whole when drawn with an ellipsis.
        EXPECT_FALSE(chip->titleLabel().get_layout()->is_ellipsized()) << "the title is cut to " << chip->titleLabel().get_width() << " px";
    }
    // The chip row is wider than the window: the strip scrolls to its end.
    auto* strip = dynamic_cast<Gtk::ScrolledWindow*>(view().chips().back()->get_ancestor(GTK_TYPE_SCROLLED_WINDOW));
    ASSERT_TRUE(strip);
    auto adjustment = strip->get_hadjustment();
    // Without overflow the scroll below would go nowhere and the click would prove nothing about
    // reaching a hidden chip.
    ASSERT_GT(adjustment->get_upper(), adjustment->get_page_size());
    // The furthest scroll position is the content's width less the visible width: a row of 1500 in
    // a strip of 900 ends at 600.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    auto* last = view().chips().back();
    // The click is aimed at where the chip lies on screen, so the scrolled position has to be
    // drawn first.
    ASSERT_TRUE(test::waitForFrames(*last));
    input().clickCentre(last->selectButton());
    ASSERT_TRUE(settleUntil([&] { return world.browser.selectedID.get() == last->tab()->id; })) << "the last chip never took the click";
}

TEST_F(SimpleModeViewTest, homeReusesAndNewPageCreatesFromTheirButtons)
{
    auto page = addSelectedTab("Recettes", localPage("/recettes.html", "Recettes"));
    auto home = addTab("Nouvel onglet");
    openView();
    // Text is put in the field so that finding it empty after the click means something.
    view().setQuery("quelque chose");

    input().clickCentre(view().homeButton());
    ASSERT_TRUE(settleUntil([&] { return world.browser.activeTab() == home && view().query().empty(); })) << "\"Accueil\" never brought the home back with an empty field";
    EXPECT_EQ(world.browser.activeTab(), home);
    // Still two tabs: the home that was already open is selected and no further one is made.
    EXPECT_EQ(world.browser.currentTabs().size(), 2u);
    EXPECT_EQ(view().query(), "");

    // "Accueil" while the home is shown only empties the field.
    view().setQuery("encore");
    input().clickCentre(view().homeButton());
    ASSERT_TRUE(settleUntil([&] { return view().query().empty(); })) << "\"Accueil\" never emptied the field";
    EXPECT_EQ(world.browser.currentTabs().size(), 2u);
    EXPECT_EQ(view().query(), "");

    input().clickCentre(view().newPageButton());
    ASSERT_TRUE(settleUntil([&] { return world.browser.currentTabs().size() == 3; })) << "no new page opened";
    ASSERT_EQ(world.browser.currentTabs().size(), 3u);
    // A new page goes to the front of the list, so it is looked up there and not at the back.
    auto made = world.browser.currentTabs().front();
    EXPECT_EQ(made->internalPage.get(), InternalPage::newTab);
    EXPECT_EQ(world.browser.activeTab(), made);
    // The new page appears at the left end, and the caret waits in the field.
    EXPECT_EQ(view().chips().front()->tab(), made);
    EXPECT_TRUE(view().searchFocused());
    // Typing without clicking the field first shows that the caret really is there to receive
    // keys.
    input().type("bonjour");
    EXPECT_EQ(view().query(), "bonjour");
    page->tearDown();
}

TEST_F(SimpleModeViewTest, theFieldFollowsThePageButNeverOverwritesTyping)
{
    // The page's own load ends first: its web view reports addresses of its
    // own, which would race the ones set below.
    auto address = localPage("/recettes.html", "Recettes");
    auto page = addSelectedTab("Recettes", address);
    openView();
    ASSERT_TRUE(waitForPage(page, address));
    // Not when the screen is first shown.
    EXPECT_EQ(view().query(), "");

    page->url.set(Url::parse("https://www.example.net/meteo"));
    EXPECT_EQ(view().query(), "example.net");

    input().clickCentre(view().searchField().entry());
    ASSERT_TRUE(view().searchFocused());
    input().type("tarte");
    // The address changes while the caret is in the field. The typed text stays, appended to what
    // was there: "example.net" and "tarte" give "example.nettarte".
    page->url.set(Url::parse("https://fr.wikipedia.org/wiki/Tarte"));
    EXPECT_EQ(view().query(), "example.nettarte");

    // The clear button empties the field and keeps the caret there.
    ASSERT_TRUE(view().searchField().isClearButtonShown());
    input().clickCentre(view().searchField().clearButton());
    // The field stays empty and does not fall back to the page's address, because it still has the
    // caret.
    EXPECT_EQ(view().query(), "");
    EXPECT_TRUE(view().searchFocused());
    EXPECT_FALSE(view().searchField().isClearButtonShown());

    // Once the field lets go, the next address shows again.
    input().clickCentre(view().homeButton());
    ASSERT_TRUE(settleUntil([&] { return !view().searchFocused(); })) << "the field never let go";
    ASSERT_FALSE(view().searchFocused());
    // Selecting the page again shows the address it was given during the typing, so that change
    // was held back from the field but not lost.
    world.browser.select(page);
    ASSERT_TRUE(settleUntil([&] { return view().query() == "fr.wikipedia.org"; })) << "the field never showed the page's address";
    EXPECT_EQ(view().query(), "fr.wikipedia.org");
    page->tearDown();
}

TEST_F(SimpleModeViewTest, theKeepButtonKeepsThePageOnce)
{
    auto page = addSelectedTab("Recettes", "https://www.example.org/recettes");
    auto other = addTab("Tarte", "https://www.example.org/tarte");
    auto elsewhere = addTab("Météo", "https://meteo.example.net/");
    openView();
    ASSERT_TRUE(view().keepButton().get_visible());
    EXPECT_EQ(view().keepButton().label(), "Garder");
    EXPECT_TRUE(view().keepButton().get_sensitive());

    input().clickCentre(view().keepButton());
    ASSERT_TRUE(settleUntil([&] { return world.browser.favorites.get().size() == 1; })) << "the page was never kept";
    ASSERT_EQ(world.browser.favorites.get().size(), 1u);
    EXPECT_EQ(world.browser.favorites.get().front().url.absoluteString(), "https://www.example.org/recettes");
    EXPECT_EQ(view().keepButton().label(), "Sur l'accueil");
    EXPECT_EQ(view().keepButton().icon(), "star.fill");
    // Once kept, the button goes insensitive, so the same page cannot be kept a second time from
    // here.
    EXPECT_FALSE(view().keepButton().get_sensitive());
    // The favourites are saved a moment later, off the click.
    EXPECT_TRUE(settleUntil([&] { return world.dataFile("favorites-v2.json").has_value(); }));

    // Every page of a kept site reads "Sur l'accueil"; another site does not.
    world.browser.select(other);
    EXPECT_EQ(view().keepButton().label(), "Sur l'accueil");
    world.browser.select(elsewhere);
    EXPECT_EQ(view().keepButton().label(), "Garder");
    for (const auto& tab : { page, other, elsewhere })
        tab->tearDown();
}

TEST_F(SimpleModeViewTest, aChipsCloseUnderAskShowsTheQuestionOverTheScreen)
{
    // The policy is set before the close is asked for, as it decides whether the question appears
    // at all.
    world.settings.logbookPolicy.set(LogbookPolicy::ask);
    server.page("/recettes.html", testPage("Recettes"));
    auto page = addSelectedTab("Recettes", server.url("/recettes.html"));
    auto home = addTab("Nouvel onglet");
    openView();
    // The page is loaded before the close, so its title is known to both the question and the
    // logbook entry.
    ASSERT_TRUE(waitForPage(page, server.url("/recettes.html")));
    ASSERT_NE(view().chips()[0]->closeButton(), nullptr);
    input().clickCentre(*view().chips()[0]->closeButton());
    // The store names the page in question as soon as the click returns; the prompt widget is
    // waited for separately because it must be mapped before it can take a key.
    EXPECT_EQ(world.browser.logbookPrompt.get(), page);
    ASSERT_TRUE(runUntil([&] { return view().logbookPrompt() && view().logbookPrompt()->get_mapped(); }, 5));
    EXPECT_NE(findLabel(*view().logbookPrompt(), "Garder « Recettes » dans le Logbook ?"), nullptr);
    // The page stays until the question is answered.
    EXPECT_EQ(world.browser.tabWithID(page->id), page);

    // Return answers yes: the page closes and exactly one entry is recorded.
    input().key("Return");
    ASSERT_TRUE(runUntil([&] { return view().logbookPrompt() == nullptr; }, 5));
    ASSERT_TRUE(settleUntil([&] { return world.browser.tabWithID(page->id) == nullptr; })) << "the page never closed";
    EXPECT_EQ(world.browser.tabWithID(page->id), nullptr);
    ASSERT_EQ(logbook.recorded.size(), 1u);
    EXPECT_EQ(logbook.recorded.front().title, "Recettes");
    EXPECT_EQ(chipTitles(), std::vector<std::string>({ "Accueil" }));
}

TEST_F(SimpleModeViewTest, aCloseWithoutQuestionGoesAtOnce)
{
    world.settings.logbookPolicy.set(LogbookPolicy::never);
    auto page = addSelectedTab("Recettes", localPage("/recettes.html", "Recettes"));
    // The second tab is needed for the close button to exist, since a lone chip has none.
    addTab("Nouvel onglet");
    openView();
    input().clickCentre(*view().chips()[0]->closeButton());
    ASSERT_TRUE(settleUntil([&] { return world.browser.tabWithID(page->id) == nullptr; })) << "the page never closed";
    EXPECT_EQ(world.browser.tabWithID(page->id), nullptr);
    // No question may have been raised on the way, even though the page did close.
    EXPECT_EQ(view().logbookPrompt(), nullptr);
    EXPECT_EQ(chipTitles(), std::vector<std::string>({ "Accueil" }));
}

}
}
