/*
 * Runs the store's commands for the active tab and checks the state they leave, the toasts they
 * show and the calls that reach the web views. The row of tabs is written as a short string:
 * build() makes the tabs from it and currentState() reads them back, where * marks the active tab,
 * + the second pane of a split and ~ a ghost tab. Calls to web views collect in
 * controllers.commands(), which is cleared after the setup so that only those of the tested
 * command remain. Some effects arrive later through the main loop and are awaited with runUntil.
 */
#include "BrowserTestSupport.h"

#include "browser/UrlForInput.h"

namespace vantrel {
namespace {

using test::BrowserStoreTest;
using test::RecordingBookmarks;
using test::RecordingHooks;
using test::RecordingLogbook;

class BrowserStoreActiveTab : public BrowserStoreTest {
protected:
    void SetUp() override { makeStore(); }

    // A single web tab at `address`, selected, with its web view.
    std::shared_ptr<BrowserTab> showPage(const std::string& address, bool isPrivate = false)
    {
        // Private mode is chosen before the tab is built, so that the tab is created under it.
        store->privateMode.set(isPrivate);
        build("P*");
        auto page = tab("P");
        page->url.set(Url::parse(address));
        // Most commands here need a web view, and build() alone does not give the tab one.
        page->ensureController();
        controllers.commands().clear();
        return page;
    }
    std::string lastToastTitle() const { return store->toasts.get().empty() ? "" : store->toasts.get().back().title; }
    // Empty as long as no zoom was ever stored, which is not the same as a stored map without
    // entries.
    std::optional<std::map<std::string, double>> siteZooms() const { return defaults.doubleDictionary("siteZoom"); }
};

TEST_F(BrowserStoreActiveTab, zoomStepsAreClampedAndShownRounded)
{
    // The zoom stays between 0.3 and 3.0: 2.9 plus 0.5 would be 3.4 and becomes 3.0. Ten steps of
    // 0.1 do not add up to exactly 2.0 in binary, hence the tolerance below and the rounded
    // percentage in the title.
    struct Case {
        double start;
        double step;
        int steps;
        double zoom;
        const char* title;
    } cases[] = {
        { 1.0, 0.1, 10, 2.0, "Zoom 200 %" },
        { 3.0, 0.1, 1, 3.0, "Zoom 300 %" },
        { 0.3, -0.1, 1, 0.3, "Zoom 30 %" },
        { 1.0, -0.1, 1, 0.9, "Zoom 90 %" },
        { 1.0, 0.25, 1, 1.25, "Zoom 125 %" },
        { 2.9, 0.5, 1, 3.0, "Zoom 300 %" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title);
        auto page = showPage("https://www.exemple.fr/page");
        page->zoom.set(test.start);
        for (int i = 0; i < test.steps; ++i)
            store->zoomActiveTab(test.step);
        EXPECT_NEAR(page->zoom.get(), test.zoom, 1e-9);
        EXPECT_EQ(lastToastTitle(), test.title);
        EXPECT_EQ(store->toasts.get().back().subtitle, "Retenu pour exemple.fr");
        EXPECT_EQ(controllers.commands().back(), "P: zoom " + std::to_string(page->zoom.get()));
        ASSERT_TRUE(siteZooms());
        EXPECT_NEAR(siteZooms()->at("exemple.fr"), test.zoom, 1e-9);
    }
}

TEST_F(BrowserStoreActiveTab, aPrivateZoomIsNotRememberedButItsResetForgets)
{
    defaults.setDoubleDictionary("siteZoom", { { "exemple.fr", 1.5 }, { "autre.fr", 0.8 } });
    auto page = showPage("https://exemple.fr/", true);
    // The step starts from the tab's own 1.0 and gives 1.25; the 1.5 remembered for the site is
    // neither used nor changed.
    store->zoomActiveTab(0.25);
    EXPECT_EQ(page->zoom.get(), 1.25);
    EXPECT_EQ(controllers.commands().back(), "P: zoom " + std::to_string(1.25));
    EXPECT_FALSE(store->toasts.get().back().subtitle);
    EXPECT_EQ(siteZooms()->at("exemple.fr"), 1.5);

    // Unlike a zoom step, a reset in a private tab does reach the stored values: it removes the
    // entry of this site and leaves the other.
    store->resetZoom();
    EXPECT_EQ(page->zoom.get(), 1.0);
    EXPECT_EQ(siteZooms(), (std::map<std::string, double> { { "autre.fr", 0.8 } }));
}

TEST_F(BrowserStoreActiveTab, zoomNeedsAWebView)
{
    auto page = showPage("https://exemple.fr/");
    // Without a web view the command does nothing at all: no new value, no toast, nothing stored.
    page->suspend();
    store->zoomActiveTab(0.1);
    EXPECT_EQ(page->zoom.get(), 1.0);
    EXPECT_TRUE(store->toasts.get().empty());
    EXPECT_FALSE(siteZooms());
}

TEST_F(BrowserStoreActiveTab, homeLoadsTheHomePageOrShowsANewTabPage)
{
    // Without a home page, an open new tab page is selected, or one is created in front if there
    // is none. With one, the active tab loads it, blanks around the address being ignored. A
    // notebook is not replaced: the home page then opens in a tab of its own.
    struct Case {
        const char* home;
        const char* before;
        const char* activePage; // "web", "newTab" or "notebook".
        const char* after;
    } cases[] = {
        { "", "A B* N", "web", "A B N*" },
        { "", "A* N", "newTab", "A* N" },
        { "", "A B*", "web", "Nouvel onglet* A B" },
        { " \texemple.fr ", "A B*", "web", "A B*" },
        { "exemple.fr", "A B*", "newTab", "A B*" },
        { "exemple.fr", "A B*", "notebook", "exemple.fr* A B" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.home) + " " + test.before + " " + test.activePage);
        settings.homeURL.set(test.home);
        build(test.before);
        for (const auto& candidate : store->currentTabs()) {
            // The string for build() cannot mark a new tab page, so the tab named N is turned into
            // one afterwards.
            if (candidate->title.get() == "N")
                candidate->internalPage.set(InternalPage::newTab);
        }
        auto active = store->activeTab();
        std::string kind = test.activePage;
        if (kind == "newTab")
            active->internalPage.set(InternalPage::newTab);
        if (kind == "notebook")
            active->internalPage.set(InternalPage::notebook);
        store->goHome();
        EXPECT_EQ(currentState(), test.after);
        // In these cases the tab that was active before did not load the home page, so its address
        // says nothing.
        if (std::string(test.home).empty() || kind == "notebook")
            continue;
        EXPECT_EQ(active->url.get(), urlForInput("exemple.fr", settings.searchEngine.get()));
        EXPECT_FALSE(active->internalPage.get());
    }
}

TEST_F(BrowserStoreActiveTab, copyingALinkDropsItsTrackingAndSaysSo)
{
    {
        // The hooks provide the clipboard only while this object lives; the end of the block takes
        // it away for the second half.
        RecordingHooks hooks;
        showPage("https://a.test/article?utm_source=lettre");
        store->copyLink();
        EXPECT_EQ(hooks.clipboard, (std::vector<std::string> { "https://a.test/article" }));
        EXPECT_EQ(lastToastTitle(), "Lien copié");
        EXPECT_EQ(store->toasts.get().back().subtitle, "a.test");
    }
    // No clipboard, no claim.
    store->toasts.set({});
    store->copyLink();
    EXPECT_TRUE(store->toasts.get().empty());
}

TEST_F(BrowserStoreActiveTab, bookmarkingTwiceSaysItIsAlreadyThere)
{
    showPage("https://www.exemple.fr/page");
    // No merger is set yet, so nothing can be saved and no toast may say otherwise.
    store->bookmarkActivePage();
    EXPECT_TRUE(store->toasts.get().empty());

    RecordingBookmarks bookmarks;
    store->setBookmarkMerger(&bookmarks);
    store->bookmarkActivePage();
    EXPECT_EQ(lastToastTitle(), "Ajouté aux signets");
    store->bookmarkActivePage();
    EXPECT_EQ(lastToastTitle(), "Déjà dans vos signets");
    ASSERT_EQ(bookmarks.bookmarks.size(), 1u);
    EXPECT_EQ(bookmarks.bookmarks[0].title, "P");
    EXPECT_EQ(bookmarks.bookmarks[0].folder, "Vantrel");
    EXPECT_EQ(bookmarks.bookmarks[0].source, "Vantrel");

    const auto& toast = store->toasts.get().back();
    EXPECT_EQ(toast.subtitle, "exemple.fr");
    EXPECT_EQ(toast.actionLabel, "Voir");
    // Runs the button of the toast, which shows the bookmarks page in the active tab.
    toast.action();
    EXPECT_EQ(store->activeTab()->internalPage.get(), InternalPage::bookmarks);
    // The store keeps only a pointer, and the local object is destroyed before the fixture's
    // store.
    store->setBookmarkMerger(nullptr);
}

// B and G share A's address and count as its duplicates. F differs only in its fragment, yet that
// makes it another page, so it stays in each case. Under "always" two tabs close but one entry is
// written, because G is a ghost.
TEST_F(BrowserStoreActiveTab, duplicatesCloseUnderThePolicyAndAreCountedOnlyWhenClosed)
{
    struct Case {
        LogbookPolicy policy;
        const char* after;
        size_t recorded;
        const char* toast;
    } cases[] = {
        // A ghost duplicate is closed without a Logbook entry.
        { LogbookPolicy::always, "A* F", 1, "2 doublons fermés" },
        { LogbookPolicy::never, "A* F", 0, "2 doublons fermés" },
        // The ghost copy goes at once; the other duplicate is only asked about.
        { LogbookPolicy::ask, "A* B F", 0, "1 doublon fermé" },
    };
    RecordingLogbook logbook;
    store->setLogbookSink(&logbook);
    for (const auto& test : cases) {
        SCOPED_TRACE(rawValue(test.policy));
        logbook.entries.clear();
        store->toasts.set({});
        settings.logbookPolicy.set(test.policy);
        build("A* B G~ F");
        for (const char* name : { "B", "G" })
            tab(name)->url.set(Url::parse("https://A.test/"));
        tab("F")->url.set(Url::parse("https://A.test/#ailleurs"));
        store->closeDuplicateTabs();
        EXPECT_EQ(currentState(), test.after);
        EXPECT_EQ(logbook.entries.size(), test.recorded);
        EXPECT_EQ(lastToastTitle(), test.toast);
    }
    store->toasts.set({});
    build("A* B");
    store->closeDuplicateTabs();
    EXPECT_EQ(lastToastTitle(), "Aucun doublon");
}

TEST_F(BrowserStoreActiveTab, askedDuplicatesAreAskedAboutOneAfterTheOther)
{
    settings.logbookPolicy.set(LogbookPolicy::ask);
    build("A* B C");
    for (const char* name : { "B", "C" })
        tab(name)->url.set(Url::parse("https://A.test/"));
    // Both copies need an answer, but the prompt holds one tab at a time: B first, while C waits.
    store->closeDuplicateTabs();
    // Nothing was closed, so nothing claims it.
    EXPECT_TRUE(store->toasts.get().empty());
    EXPECT_EQ(store->logbookPrompt.get(), tab("B"));

    // The prompt's answer: clear the question, then remove the tab.
    auto b = tab("B");
    store->logbookPrompt.set(nullptr);
    store->removeTab(b);
    // The next question is not set within removeTab() but comes through the main loop, so it has
    // to be awaited.
    EXPECT_TRUE(test::runUntil([&] { return store->logbookPrompt.get() == tab("C"); }));
    EXPECT_EQ(currentState(), "A* C");
}

TEST_F(BrowserStoreActiveTab, backAndForwardMoveTheFocusAcrossTheSplitFirst)
{
    build("A* B+");
    tab("A")->ensureController();
    tab("B")->ensureController();
    controllers.commands().clear();
    store->focusedPane.set(Pane::secondary);
    // From the second pane, going back first moves the focus to the first pane and sends nothing
    // to a page. Only the next call goes back in A. Forward mirrors this: focus to B first, then
    // B's own history.
    store->goBack();
    EXPECT_EQ(store->focusedPane.get(), Pane::primary);
    EXPECT_TRUE(controllers.commands().empty());
    store->goBack();
    store->goForward();
    EXPECT_EQ(store->focusedPane.get(), Pane::secondary);
    store->goForward();
    EXPECT_EQ(controllers.commands(), (std::vector<std::string> { "A: goBack", "B: goForward" }));

    // Without a web view there is nothing to go back in.
    build("C*");
    controllers.commands().clear();
    store->goBack();
    EXPECT_TRUE(controllers.commands().empty());
}

TEST_F(BrowserStoreActiveTab, boostWaitsForTheShieldPanelToLeave)
{
    build("A*");
    tab("A")->internalPage.set(InternalPage::notebook);
    store->openBoost();
    EXPECT_FALSE(store->showBoost.get());
    EXPECT_EQ(lastToastTitle(), "Ouvrez d'abord une page web.");

    build("B*");
    store->showShield.set(true);
    store->openBoost();
    // The shield panel closes at once, but the boost panel opens only in a later turn of the main
    // loop. Without an open shield, as in the last lines, it opens immediately.
    EXPECT_FALSE(store->showShield.get());
    EXPECT_FALSE(store->showBoost.get());
    EXPECT_TRUE(test::runUntil([&] { return store->showBoost.get(); }));

    store->showBoost.set(false);
    store->openBoost();
    EXPECT_TRUE(store->showBoost.get());
}

TEST_F(BrowserStoreActiveTab, audioFocusTogglesThePageScript)
{
    build("N*");
    tab("N")->internalPage.set(InternalPage::notebook);
    store->toggleAudioFocus();
    EXPECT_EQ(lastToastTitle(), "Ouvrez d'abord une page web.");

    auto page = showPage("https://video.test/");
    store->toggleAudioFocus();
    EXPECT_TRUE(page->isAudioFocus.get());
    // The script is compared with the one the store itself builds, so the test checks which of its
    // two forms is sent, not its wording.
    EXPECT_EQ(controllers.commands().back(), "P: script " + BrowserStore::audioFocusScript(true));
    EXPECT_EQ(lastToastTitle(), "Focus Audio activé");
    // A tab with audio focus keeps its web view.
    page->suspend();
    EXPECT_TRUE(page->controller);
    store->toggleAudioFocus();
    EXPECT_FALSE(page->isAudioFocus.get());
    EXPECT_EQ(controllers.commands().back(), "P: script " + BrowserStore::audioFocusScript(false));
    EXPECT_EQ(lastToastTitle(), "Focus Audio désactivé");
}

TEST_F(BrowserStoreActiveTab, theSidebarToggleLeavesCompactModeFirst)
{
    // In compact mode the first toggle only leaves that mode and shows the sidebar, so the hidden
    // flag stays false. Outside it, the flag is simply reversed.
    struct Case {
        bool compact;
        bool hidden;
        bool hiddenAfter;
    } cases[] = {
        { true, false, false },
        { false, true, false },
        { false, false, true },
    };
    for (const auto& test : cases) {
        settings.compactMode.set(test.compact);
        store->sidebarHidden.set(test.hidden);
        store->toggleSidebar();
        EXPECT_FALSE(settings.compactMode.get());
        EXPECT_EQ(store->sidebarHidden.get(), test.hiddenAfter);
        EXPECT_EQ(store->sidebarVisible(), !test.hiddenAfter);
    }
    settings.layout.set(LayoutMode::top);
    EXPECT_FALSE(store->sidebarVisible());
}

TEST_F(BrowserStoreActiveTab, theLibraryAndTheAgentsShareOneSide)
{
    using Section = std::optional<LibrarySection>;
    // The steps build on each other. Without an argument, the toggle closes an open library or
    // reopens the last section, at first the notebook. With the section already shown it closes;
    // with another it switches. So step 4 brings back the history that step 3 closed.
    struct Step {
        Section argument;
        Section shownAfter;
    } steps[] = {
        { std::nullopt, LibrarySection::notebook },
        { LibrarySection::history, LibrarySection::history },
        { LibrarySection::history, std::nullopt },
        { std::nullopt, LibrarySection::history },
        { LibrarySection::notebook, LibrarySection::notebook },
        { std::nullopt, std::nullopt },
    };
    // Opened first, so that the first step also has to close the agents.
    store->showAgents.set(true);
    for (const auto& step : steps) {
        store->toggleLibrary(step.argument);
        EXPECT_EQ(store->library.get(), step.shownAfter);
        EXPECT_FALSE(store->showAgents.get());
    }
    store->toggleLibrary();
    store->toggleAgents();
    EXPECT_TRUE(store->showAgents.get());
    EXPECT_FALSE(store->library.get());
}

TEST_F(BrowserStoreActiveTab, reopeningTakesTheNewestLogbookEntry)
{
    build("A*");
    // Without a logbook there is nothing to reopen, and the row must stay as it is; the same holds
    // below for a logbook that is still empty.
    store->reopenLastClosedTab();
    EXPECT_EQ(currentState(), "A*");

    RecordingLogbook logbook;
    store->setLogbookSink(&logbook);
    store->reopenLastClosedTab();
    // Closing the only tab leaves a new tab page behind. The reopened tab is placed before it and
    // selected, and its entry leaves the logbook.
    store->closeTab(tab("A"));
    store->reopenLastClosedTab();
    EXPECT_EQ(currentState(), "A.test* Nouvel onglet");
    EXPECT_TRUE(logbook.entries.empty());
}

}
}
