/*
 * Tests a tab by itself, without a store: its titles, its web view's life, muting, change signals,
 * and the records made for the session and for closed tabs. A RecordingControllers object stands
 * in for the web layer and notes each command as "title: command", so the order of commands can be
 * compared; without one, a tab gets no controller. A tab makes its controller on demand through
 * ensureController or load, and gives it up through suspend or tearDown.
 */
#include "BrowserTestSupport.h"

#include "browser/BrowserTab.h"
#include "browser/LogbookSink.h"

#include <giomm/init.h>
#include <giomm/themedicon.h>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

// A configuration as the web layer hands one over, for a view WebKit asked
// for. The store only passes it on, so the tests give an opaque handle: a
// class of their own under the web layer's name would be mixed by the linker
// with the real one.
std::shared_ptr<WebViewConfiguration> opaqueConfiguration()
{
    // Only the address of this marker is used. The shared pointer owns an unrelated int and merely
    // points here, so the handle is not null but must not be read through.
    static int marker;
    return std::shared_ptr<WebViewConfiguration>(std::make_shared<int>(), reinterpret_cast<WebViewConfiguration*>(&marker));
}

using test::RecordingControllers;

// Returns an optional to fit the creation fields; tests that need a plain Url dereference it,
// which is valid only for text that parses.
std::optional<Url> url(const char* text)
{
    return Url::parse(text);
}

// A missing title and an empty one differ. A missing one is filled in at creation from the host,
// or with "Nouvel onglet"; an empty one is stored as it is and only replaced for display, by the
// host or "Sans titre". Internal pages show their fixed name whatever is stored, except a thread,
// which shows its own title when it has one. The new tab page is assumed only when there is
// neither address nor page, so about:blank does not get it.
TEST(BrowserTab, followsTheCreationAndDisplayRules)
{
    struct Case {
        std::optional<Url> url;
        std::optional<std::string> title;
        std::optional<InternalPage> page;
        std::string storedTitle;
        std::optional<InternalPage> shownPage;
        std::string displayTitle;
    } cases[] = {
        { std::nullopt, std::nullopt, std::nullopt, "Nouvel onglet", InternalPage::newTab, "Nouvel onglet" },
        { url("https://a.test/x"), std::nullopt, std::nullopt, "a.test", std::nullopt, "a.test" },
        { url("about:blank"), std::nullopt, std::nullopt, "Nouvel onglet", std::nullopt, "Nouvel onglet" },
        { url("about:blank"), "", std::nullopt, "", std::nullopt, "Sans titre" },
        { url("https://a.test/"), "", std::nullopt, "", std::nullopt, "a.test" },
        { url("https://a.test/"), "Page", InternalPage::notebook, "Page", InternalPage::notebook, "Notebook" },
        { std::nullopt, "", InternalPage::thread, "", InternalPage::thread, "Fil" },
        { std::nullopt, "Question", InternalPage::thread, "Question", InternalPage::thread, "Question" },
        { std::nullopt, "Anything", InternalPage::history, "Anything", InternalPage::history, "Historique" },
        { std::nullopt, "x", InternalPage::bookmarks, "x", InternalPage::bookmarks, "Signets" },
        { std::nullopt, "x", InternalPage::logbook, "x", InternalPage::logbook, "Logbook" },
        { std::nullopt, "x", InternalPage::newTab, "x", InternalPage::newTab, "Nouvel onglet" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.displayTitle);
        auto tab = BrowserTab::create({ .url = test.url, .title = test.title, .internalPage = test.page });
        EXPECT_EQ(tab->title.get(), test.storedTitle);
        EXPECT_EQ(tab->internalPage.get(), test.shownPage);
        EXPECT_EQ(tab->displayTitle(), test.displayTitle);
        EXPECT_FALSE(tab->controller);
        EXPECT_TRUE(tab->isExpanded.get());
        EXPECT_EQ(tab->zoom.get(), 1.0);
    }
}

TEST(BrowserTab, startsWithTheCachedIconOfItsHost)
{
    // giomm has to be initialized before its objects are wrapped, and this test creates an icon
    // without an application running.
    Gio::init();
    auto icon = Gio::ThemedIcon::create("a-test");
    setFaviconLookup([&](const std::string& host) { return host == "a.test" ? Glib::RefPtr<Gio::Icon>(icon) : FaviconImage(); });
    EXPECT_EQ(BrowserTab::create({ .url = url("https://a.test/") })->favicon.get(), icon);
    EXPECT_FALSE(BrowserTab::create({ .url = url("https://b.test/") })->favicon.get());
    EXPECT_FALSE(BrowserTab::create({})->favicon.get());
    // The lookup is global and its lambda refers to this test's icon, so it must not stay in place
    // after the test.
    setFaviconLookup(nullptr);
}

TEST(BrowserTab, loadLeavesTheInternalPageAndLoadsOnce)
{
    RecordingControllers controllers;
    auto tab = BrowserTab::create({ .title = "T", .internalPage = InternalPage::notebook });
    // This load has to make the controller as well. The address must reach it once, not once from
    // its creation and again from the load.
    tab->load(*url("https://a.test/"));
    EXPECT_FALSE(tab->internalPage.get());
    EXPECT_EQ(tab->url.get(), url("https://a.test/"));
    EXPECT_EQ(controllers.commands(), (std::vector<std::string> { "T: load https://a.test/" }));

    // On a live controller a file goes through loadFile, with its folder as the second argument.
    tab->load(*url("file:///tmp/docs/a.html"));
    EXPECT_EQ(controllers.commands().back(), "T: loadFile file:///tmp/docs/a.html file:///tmp/docs/");
    EXPECT_EQ(controllers.controllersMade(), 1);
}

// Unlike load on a live controller, the first load made by ensureController is a plain one even
// for a file, and the tab counts as awake again.
TEST(BrowserTab, firstLoadOfAFileThroughANewControllerIsAPlainRequest)
{
    RecordingControllers controllers;
    auto tab = BrowserTab::create({ .url = url("file:///tmp/a.html"), .title = "T" });
    tab->isSuspended.set(true);
    ASSERT_TRUE(tab->ensureController());
    EXPECT_FALSE(tab->isSuspended.get());
    EXPECT_EQ(controllers.commands(), (std::vector<std::string> { "T: load file:///tmp/a.html" }));
}

// With a configuration from the engine, the new controller gets no load command, although the tab
// has an address. A second call returns the same controller and does not start the load either.
TEST(BrowserTab, aControllerAskedForByTheEngineLoadsNothing)
{
    RecordingControllers controllers;
    auto tab = BrowserTab::create({ .url = url("https://a.test/"), .title = "T" });
    auto* first = tab->ensureController(opaqueConfiguration());
    ASSERT_TRUE(first);
    EXPECT_TRUE(controllers.commands().empty());
    EXPECT_EQ(tab->ensureController(), first);
    EXPECT_EQ(controllers.controllersMade(), 1);
}

// No RecordingControllers here, so nothing can make a controller. The tab must stay suspended
// instead of looking awake, yet it still takes the new address.
TEST(BrowserTab, withoutAWebLayerNoControllerIsPretended)
{
    auto tab = BrowserTab::create({ .url = url("https://a.test/") });
    tab->isSuspended.set(true);
    EXPECT_EQ(tab->ensureController(), nullptr);
    tab->load(*url("https://b.test/"));
    EXPECT_FALSE(tab->controller);
    EXPECT_TRUE(tab->isSuspended.get());
    EXPECT_EQ(tab->url.get(), url("https://b.test/"));
}

// Playing media and audio focus each keep a tab awake. A tab that never had a web view is not
// marked as suspended either, as the first row shows.
TEST(BrowserTab, suspendSparesTabsThatPlayOrHaveAudioFocus)
{
    RecordingControllers controllers;
    struct Case {
        bool awake;
        bool playing;
        bool audioFocus;
        bool suspended;
    } cases[] = {
        { false, false, false, false },
        { true, true, false, false },
        { true, false, true, false },
        { true, false, false, true },
    };
    for (const auto& test : cases) {
        auto tab = BrowserTab::create({ .url = url("https://a.test/") });
        if (test.awake)
            tab->ensureController();
        tab->isPlayingMedia.set(test.playing);
        tab->isAudioFocus.set(test.audioFocus);
        tab->suspend();
        EXPECT_EQ(tab->isSuspended.get(), test.suspended);
        // There is no controller in two cases: it was never made, or suspend released it.
        EXPECT_EQ(tab->controller == nullptr, !test.awake || test.suspended);
    }
}

// Unlike suspend, tearDown goes down the whole branch, parent first, and leaves the suspended
// flags alone: the child keeps the one set here and the parent gains none.
TEST(BrowserTab, tearDownReleasesEveryDescendantAndKeepsSuspension)
{
    RecordingControllers controllers;
    auto parent = BrowserTab::create({ .url = url("https://p.test/"), .title = "P" });
    auto child = BrowserTab::create({ .url = url("https://c.test/"), .title = "C" });
    auto grandchild = BrowserTab::create({ .url = url("https://g.test/"), .title = "G" });
    child->children.set({ grandchild });
    parent->children.set({ child });
    for (const auto& tab : { parent, child, grandchild })
        tab->ensureController();
    child->isSuspended.set(true);
    // Drops the three loads, so only what tearDown does is compared.
    controllers.commands().clear();
    parent->tearDown();
    EXPECT_EQ(controllers.commands(), (std::vector<std::string> { "P: tearDown", "C: tearDown", "G: tearDown" }));
    EXPECT_FALSE(grandchild->controller);
    EXPECT_TRUE(child->isSuspended.get());
    EXPECT_FALSE(parent->isSuspended.get());
}

// Without a web view only the flag changes; with one, the script runs at once.
TEST(BrowserTab, setMutedRunsThePageScriptOnlyWithAWebView)
{
    RecordingControllers controllers;
    auto tab = BrowserTab::create({ .url = url("https://a.test/"), .title = "T" });
    tab->setMuted(true);
    EXPECT_TRUE(tab->isMuted.get());
    EXPECT_TRUE(controllers.commands().empty());
    tab->ensureController();
    tab->setMuted(false);
    EXPECT_EQ(controllers.commands().back(), "T: script " + BrowserTab::muteScript(false));
    EXPECT_NE(BrowserTab::muteScript(true).find("window.__zelthMuted=true;"), std::string::npos);
}

// A new web view knows nothing of the tab's flag, so the script has to run for each one, and
// before the load, so that the page does not start with sound.
TEST(BrowserTab, aMutedTabIsMutedAgainOnEveryNewWebView)
{
    RecordingControllers controllers;
    auto tab = BrowserTab::create({ .url = url("https://a.test/"), .title = "T" });
    tab->setMuted(true);
    tab->ensureController();
    tab->suspend();
    tab->ensureController();
    // And again when a navigation commits.
    tab->reapplyMute();
    std::string muting = "T: script " + BrowserTab::muteScript(true);
    EXPECT_EQ(controllers.commands(),
        (std::vector<std::string> { muting, "T: load https://a.test/", "T: tearDown", muting, "T: load https://a.test/", muting }));

    controllers.commands().clear();
    tab->setMuted(false);
    // For a tab that is not muted this sends nothing; the one command comes from setMuted.
    tab->reapplyMute();
    EXPECT_EQ(controllers.commands(), (std::vector<std::string> { "T: script " + BrowserTab::muteScript(false) }));
}

// Setting children from empty to empty still counts as one change, while the title and the hosts
// compare first: of the three host settings only the first "ads.test" is new.
TEST(BrowserTab, equalValuesDoNotNotifyButChildrenAlwaysDo)
{
    auto tab = BrowserTab::create({ .url = url("https://a.test/"), .title = "T" });
    int titleChanges = 0;
    int hostChanges = 0;
    int childChanges = 0;
    tab->title.changed().connect([&] { ++titleChanges; });
    tab->blockedHosts.changed().connect([&] { ++hostChanges; });
    tab->children.changed().connect([&] { ++childChanges; });
    tab->title.set("T");
    tab->blockedHosts.set({});
    tab->children.set({});
    tab->blockedHosts.set({ "ads.test" });
    tab->blockedHosts.set({ "ads.test" });
    EXPECT_EQ(titleChanges, 0);
    EXPECT_EQ(hostChanges, 1);
    EXPECT_EQ(childChanges, 1);
}

// A ghost is left out with everything under it, while a private child is stored like any other.
// The folder flag, zoom and thread answer set below have no place in the record; the collapsed
// state does.
TEST(BrowserTab, storedFormDropsGhostSubtreesAndKeepsPrivateChildren)
{
    auto root = BrowserTab::create({ .url = url("https://r.test/"), .title = "R" });
    auto child = BrowserTab::create({ .url = url("https://c.test/"), .title = "C", .isPrivate = true });
    auto ghost = BrowserTab::create({ .url = url("https://g.test/"), .title = "G", .isGhost = true });
    ghost->children.set({ BrowserTab::create({ .title = "under ghost" }) });
    child->children.set({ ghost });
    root->children.set({ child });
    root->isExpanded.set(false);
    root->isFolder.set(true);
    root->zoom.set(1.5);
    root->threadAnswer.set("answer");
    SessionTab expected { url("https://r.test/"), "R", std::nullopt, false, { { url("https://c.test/"), "C", std::nullopt, true, {} } } };
    EXPECT_EQ(root->toSession(), expected);
}

// The record takes the displayed title, not the stored one: the empty title becomes "r.test" and
// "K" becomes "Notebook". N goes with the ghost above it instead of moving up.
TEST(BrowserTab, closedTabRecordLeavesGhostsOut)
{
    auto root = BrowserTab::create({ .url = url("https://r.test/"), .title = "" });
    auto ghost = BrowserTab::create({ .url = url("https://g.test/"), .title = "G", .isGhost = true });
    ghost->children.set({ BrowserTab::create({ .url = url("https://n.test/"), .title = "N" }) });
    auto kept = BrowserTab::create({ .title = "K", .internalPage = InternalPage::notebook });
    root->children.set({ ghost, kept });
    ClosedTab expected { "r.test", url("https://r.test/"), std::nullopt, { { "Notebook", std::nullopt, InternalPage::notebook, {} } } };
    EXPECT_EQ(ClosedTab::from(*root), expected);
}

// With neither sink nor store the first toast vanishes without an error, and it is not held back
// for a sink set later.
TEST(BrowserTab, toastsGoToTheSinkFirstAndAreDroppedWithoutAStore)
{
    auto tab = BrowserTab::create({});
    tab->showToast(Toast { .title = "lost" });
    std::vector<std::string> received;
    tab->toastSink = [&](const Toast& toast) { received.push_back(toast.title); };
    tab->showToast(Toast { .title = "kept" });
    EXPECT_EQ(received, (std::vector<std::string> { "kept" }));
}

}
}
