// What extensions hear of the browser's tabs, and the tabs they open, on a
// real browser store with recording tab controllers.
#include "BrowserTestSupport.h"

#include "browser/BrowserTab.h"
#include "browser/Workspace.h"
#include "extensions/ExtensionBrowserActions.h"
#include "extensions/ExtensionTabSync.h"
#include "extensions/ZelthExtTab.h"

#include <gtest/gtest.h>

#include <map>

namespace vantrel {
namespace {

using test::BrowserStoreTest;

// Turns each callback into one line of text, kept in the order of arrival, so that a test compares
// a whole sequence at once. The wording also carries the properties mask, so a wrong mask fails
// the same comparison as a missing event.
struct RecordingListener final : ExtensionTabListener {
    std::vector<std::string> events;
    // Titles by tab number, remembered while the tab lived.
    std::map<int, std::string> titles;
    // The page's tab may already be gone when its close is told, and tab.tab() is then empty. The
    // title noted during an earlier callback is used instead; "(unknown)" means that no earlier
    // callback saw the tab alive.
    std::string name(ZelthExtTab& tab)
    {
        if (auto held = tab.tab())
            titles[tab.identifier()] = held->title.get();
        return titles.count(tab.identifier()) ? titles[tab.identifier()] : "(unknown)";
    }
    void tabOpened(ZelthExtTab& tab) override { events.push_back("opened " + name(tab)); }
    void tabClosed(ZelthExtTab& tab, bool) override { events.push_back("closed " + name(tab)); }
    void tabPropertiesChanged(ZelthExtTab& tab, unsigned properties) override
    {
        // A loading change takes the whole line and ends here. Of the other bits only the address
        // shows: loading with a new address gives "loading A at a new address", and a title bit
        // beside it would go unseen.
        if (properties & tabChangedLoading) {
            // A tab that is gone counts as not loading, so it reads "loaded".
            bool loading = tab.tab() && tab.tab()->isLoading.get();
            events.push_back((loading ? "loading " : "loaded ") + name(tab) + ((properties & tabChangedURL) ? " at a new address" : ""));
            return;
        }
        // Without the loading bit, a plain "changed A" needs exactly the address and title bits
        // together; fewer or other bits add " (partial)".
        events.push_back("changed " + name(tab) + (properties == (tabChangedURL | tabChangedTitle) ? "" : " (partial)"));
    }
    void tabActivated(ZelthExtTab& tab, ZelthExtTab* previous) override
    {
        events.push_back("activated " + name(tab) + (previous ? " after " + name(*previous) : ""));
    }
    // Leaves the list empty, so the next take() holds only what came since.
    std::vector<std::string> take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

// Binds a tab sync to the fixture's store and to the recorder. The listener is declared before the
// sync because the sync's constructor takes it, and so it also outlives the sync.
class ExtensionTabSyncTest : public BrowserStoreTest {
protected:
    // Loads an extension: the presented tabs are announced, then synced
    // once so that their addresses are known.
    void loadExtension()
    {
        // The sequence matters to the expected lists: the opened lines come first, and the sync's
        // look then adds one "changed" line for each presented tab. Tests that study later events
        // drop these with take().
        sync.presentTabsForLoad();
        sync.setExtensionsLoaded(true);
        sync.syncTabs();
    }

    RecordingListener listener;
    ExtensionTabSync sync { *makeStoreOnce(), listener };

private:
    // Runs while the fixture's members are being constructed, before a test calls build(), so the
    // store has to be made here if the base class has none yet.
    BrowserStore* makeStoreOnce() { return store ? store.get() : &makeStore(); }
};

TEST_F(ExtensionTabSyncTest, reportsEachNavigationOnce)
{
    // The star marks the active tab: the load below reports "activated B".
    build("A B*");
    loadExtension();
    EXPECT_EQ(listener.take(), Events({ "opened A", "opened B", "activated B", "changed A", "changed B" }));

    tab("A")->url.set(Url::parse("https://a.test/next"));
    sync.syncTabs();
    sync.syncTabs();
    // Two syncs, one line: the first look reports the new address and remembers it, so the second
    // finds no difference.
    EXPECT_EQ(listener.take(), Events({ "changed A" }));
    // The same address again is no navigation.
    tab("A")->url.set(Url::parse("https://a.test/next"));
    sync.syncTabs();
    EXPECT_EQ(listener.take(), Events {});
}

TEST_F(ExtensionTabSyncTest, everyLoadIsReportedAsItStartsAndEndsReloadsIncluded)
{
    build("A B*");
    loadExtension();
    listener.take();

    // A navigation: its start carries the new address, the sync's look
    // adds nothing.
    tab("A")->url.set(Url::parse("https://a.test/next"));
    tab("A")->isLoading.set(true);
    tab("A")->isLoading.set(false);
    sync.syncTabs();
    EXPECT_EQ(listener.take(), Events({ "loading A at a new address", "loaded A" }));
    // A reload of the same address, twice.
    for (int reload = 0; reload < 2; ++reload) {
        tab("A")->isLoading.set(true);
        tab("A")->isLoading.set(false);
    }
    sync.syncTabs();
    // Four lines although one sync follows both reloads. The flag is false again by then, so a
    // look at the state alone would find nothing; the lines come from the changes of isLoading
    // themselves.
    EXPECT_EQ(listener.take(), Events({ "loading A", "loaded A", "loading A", "loaded A" }));

    // Nothing while no extension is loaded, nor for a tab no longer shown.
    sync.setExtensionsLoaded(false);
    tab("B")->isLoading.set(true);
    EXPECT_EQ(listener.take(), Events {});
}

TEST_F(ExtensionTabSyncTest, closingTheActiveTabReportsTheCloseThenTheActivation)
{
    build("A B*");
    loadExtension();
    listener.take();
    // Nothing here selects A: the store picks the next active tab, and the sync reports its
    // choice.
    store->closeTab(tab("B"));
    sync.syncTabs();
    // The closed tab is never named as the previous one.
    EXPECT_EQ(listener.take(), Events({ "closed B", "activated A" }));
}

TEST_F(ExtensionTabSyncTest, aSpaceSwitchClosesEveryTabThenOpensTheOthers)
{
    build("A B*");
    auto other = Workspace::create(Uuid::random(), "Travail", "ill-maison");
    auto c = makeTab("C");
    other->tabs.set({ c });
    // A copy is extended and set back as a whole, since set() is what hands the store its new
    // list.
    auto spaces = store->workspaces.get();
    spaces.push_back(other);
    store->workspaces.set(spaces);
    loadExtension();
    listener.take();

    store->switchToWorkspace(other->id);
    sync.syncTabs();
    auto events = listener.take();
    // Two closes, then three lines for C. The assertion stops the test here on a shorter list, as
    // the iterator ranges below would run past its end.
    ASSERT_EQ(events.size(), 5u) << ::testing::PrintToString(events);
    EXPECT_EQ(Events(events.begin(), events.begin() + 2), Events({ "closed A", "closed B" }));
    EXPECT_EQ(Events(events.begin() + 2, events.end()), Events({ "opened C", "changed C", "activated C" }));
}

TEST_F(ExtensionTabSyncTest, privateAndGhostTabsAreNeverPresented)
{
    build("A* G~");
    loadExtension();
    EXPECT_EQ(listener.take(), Events({ "opened A", "activated A", "changed A" }));
    // Only A counts: the tab marked "~" in build() is the ghost, and it gets neither a line nor a
    // place among the presented tabs.
    EXPECT_EQ(sync.presentedTabs().size(), 1u);

    // Private mode: its tabs stay unknown, even when one is active.
    store->enterPrivateMode();
    auto hidden = makeTab("P", true);
    store->privateTabs.set({ hidden });
    store->select(hidden);
    sync.syncTabs();
    // Each recorded line puts a space before a tab's name, so " P" finds the private tab in any
    // kind of event. Other lines, such as A's close, are allowed.
    for (const auto& event : listener.take())
        EXPECT_EQ(event.find(" P"), std::string::npos) << event;
    // The store does have an active tab, P, but the sync answers with none instead of naming a
    // private one.
    EXPECT_FALSE(sync.activeTab());
    EXPECT_FALSE(sync.isPresented(*hidden));
    EXPECT_FALSE(sync.isPresented(*tab("G")));
}

TEST_F(ExtensionTabSyncTest, saysNothingWhileNoExtensionIsLoaded)
{
    // loadExtension() is left out on purpose: the sync starts with its extensions flag off, and
    // neither the first look nor the new address may reach the listener.
    build("A*");
    sync.syncTabs();
    tab("A")->url.set(Url::parse("https://a.test/x"));
    sync.syncTabs();
    EXPECT_EQ(listener.take(), Events {});
    EXPECT_FALSE(sync.extensionsLoaded());
}

TEST_F(ExtensionTabSyncTest, tabsKeepTheirNumberForTheRun)
{
    build("A B*");
    loadExtension();
    int a = sync.extTab(tab("A")).identifier();
    int b = sync.extTab(tab("B")).identifier();
    EXPECT_NE(a, b);
    EXPECT_EQ(sync.tabWithIdentifier(a), tab("A"));
    auto gone = tab("A");
    store->closeTab(gone);
    sync.syncTabs();
    EXPECT_FALSE(sync.tabWithIdentifier(a));
    // B keeps its number after A has left, so a number is no position in the tab list.
    EXPECT_EQ(sync.extTab(tab("B")).identifier(), b);
}

TEST_F(ExtensionTabSyncTest, aNewWindowOpensItsAddressesInReverseAndSelectsOnlyWhenFocused)
{
    for (bool focused : { false, true }) {
        SCOPED_TRACE(focused ? "focused" : "not focused");
        build("A*");
        loadExtension();
        listener.take();
        int activations = 0, completions = 0;
        // Each address goes in at the front, so one, two, three end up as three, two, one,
        // followed by A: four tabs. When focused, the selected tab is therefore the last address
        // given.
        ExtensionBrowserActions::openNewWindow(sync,
            { { *Url::parse("https://one.test/"), *Url::parse("https://two.test/"), *Url::parse("https://three.test/") }, focused },
            [&] { ++activations; }, [&](ZelthExtWindow& window) {
                ++completions;
                EXPECT_EQ(window.tabs().size(), 4u);
            });
        auto tabs = store->currentTabs();
        ASSERT_EQ(tabs.size(), 4u);
        EXPECT_EQ(tabs[0]->url.get()->absoluteString(), "https://three.test/");
        EXPECT_EQ(tabs[1]->url.get()->absoluteString(), "https://two.test/");
        EXPECT_EQ(tabs[2]->url.get()->absoluteString(), "https://one.test/");
        EXPECT_EQ(store->activeTab(), focused ? tabs[0] : tab("A"));
        EXPECT_EQ(activations, 1);
        EXPECT_EQ(completions, 1);
        // Synced before the completion: the extension knows the tabs.
        auto events = listener.take();
        // rfind with position 0 tests only for a prefix. Three lines are expected because A was
        // already announced by the load.
        EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("opened", 0) == 0; }), 3);
    }
}

TEST_F(ExtensionTabSyncTest, newTabsAndOptionsPagesCompleteOnceOnEveryPath)
{
    build("A*");
    loadExtension();
    int completions = 0;
    ZelthExtTab* made = nullptr;
    ExtensionBrowserActions::openNewTab(sync, { std::nullopt, false }, [] {}, [&](ZelthExtTab* tab) {
        ++completions;
        made = tab;
    });
    // Checked right after the call, so the completion must have run before openNewTab returned.
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(made);
    EXPECT_EQ(store->currentTabs().front(), made->tab());
    EXPECT_FALSE(store->currentTabs().front()->url.get());
    EXPECT_EQ(store->activeTab(), tab("A"));

    auto before = store->currentTabs().size();
    ExtensionBrowserActions::openOptionsPage(*store, std::nullopt, [&] { ++completions; });
    EXPECT_EQ(completions, 2);
    // Without an options address no tab is made, yet the completion still runs; a caller waiting
    // for it would otherwise hang.
    EXPECT_EQ(store->currentTabs().size(), before);
    ExtensionBrowserActions::openOptionsPage(*store, Url::parse("vantrel-extension://abc/options.html"), [&] { ++completions; });
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(store->currentTabs().front()->url.get()->absoluteString(), "vantrel-extension://abc/options.html");
    EXPECT_EQ(store->activeTab(), store->currentTabs().front());

    // In private mode the new tab is private and unknown to extensions.
    store->enterPrivateMode();
    // A tab is made here too, at the front of the private tabs, but the completion gets null
    // because extensions must not learn of it.
    ExtensionBrowserActions::openNewTab(sync, { Url::parse("https://p.test/"), true }, [] {}, [&](ZelthExtTab* tab) {
        ++completions;
        EXPECT_EQ(tab, nullptr);
    });
    EXPECT_EQ(completions, 4);
    ASSERT_FALSE(store->privateTabs.get().empty());
    EXPECT_TRUE(store->privateTabs.get().front()->isPrivate);
}

}
}
