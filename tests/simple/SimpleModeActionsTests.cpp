/*
 * Checks the rules behind the simple mode's buttons and address field, without its widgets. The
 * first tests call plain functions on tabs that were given no store. The fixture tests then run
 * submit(), showHome() and openNewPage() on a real store and look at which tab is active, whether
 * a tab was added and where, and whether it is an internal page. submit() reuses the active tab
 * when it is the home or a web page; over the Notebook or with no tab it makes a new one at the
 * front.
 */
#include "SimpleTestSupport.h"

#include "browser/UrlForInput.h"
#include "simple/SimpleModeActions.h"
#include "storage/SettingsStore.h"

namespace vantrel::test {
namespace {

using SimpleModeActions::KeepState;

// Has no store and is never loaded, which is enough for a rule that looks at the tab's address.
std::shared_ptr<BrowserTab> webTab(const std::string& address)
{
    return BrowserTab::create({ .url = Url::parse(address) });
}

Favorite favorite(const std::string& address)
{
    return { Uuid::random(), "Favori", *Url::parse(address) };
}

TEST(SimpleModeRules, theKeepButtonFollowsTheSiteOfTheActivePage)
{
    auto notebook = BrowserTab::create({ .internalPage = InternalPage::notebook });
    auto home = BrowserTab::create({});
    // Web pages are compared by host, so the scheme and the path do not matter: a favourite for /b
    // marks /a of the same site as kept. Internal pages and no page at all give absent, even when
    // favourites exist.
    struct Case {
        const char* name;
        std::shared_ptr<BrowserTab> active;
        std::vector<Favorite> favorites;
        KeepState expected;
    } cases[] = {
        { "no active tab", nullptr, {}, KeepState::absent },
        { "the home", home, {}, KeepState::absent },
        { "the Notebook", notebook, { favorite("https://example.org/") }, KeepState::absent },
        { "no favourite", webTab("https://example.org/a"), {}, KeepState::keep },
        { "another page of a kept site", webTab("https://example.org/a"), { favorite("https://example.org/b") }, KeepState::kept },
        { "another site", webTab("https://example.org/a"), { favorite("https://example.net/") }, KeepState::keep },
        { "the same site over http", webTab("http://example.org/"), { favorite("https://example.org/x") }, KeepState::kept },
        { "a kept local file", webTab("file:///home/a/page.html"), { favorite("file:///home/a/page.html") }, KeepState::kept },
        // Local files have no host: keeping one must not mark every other.
        { "another local file", webTab("file:///home/a/autre.html"), { favorite("file:///home/a/page.html") }, KeepState::keep },
    };
    for (const auto& item : cases)
        EXPECT_EQ(SimpleModeActions::keepState(item.active.get(), item.favorites), item.expected) << item.name;
}

TEST(SimpleModeRules, theFieldShowsTheSitesHost)
{
    struct Case {
        std::optional<std::string> address;
        std::string shown;
    } cases[] = {
        { "https://www.example.org/recettes?q=1", "example.org" },
        { "https://fr.wikipedia.org/wiki/Cr%C3%AApe", "fr.wikipedia.org" },
        { "http://127.0.0.1:8080/page.html", "127.0.0.1" },
        { "file:///home/a/page.html", "" },
        { std::nullopt, "" },
    };
    for (const auto& item : cases) {
        auto url = item.address ? Url::parse(*item.address) : std::nullopt;
        EXPECT_EQ(SimpleModeActions::fieldText(url), item.shown) << item.address.value_or("(none)");
    }
}

class SimpleActionsTest : public SimpleTest {
protected:
    // currentTabs() holds the top level only; nested tabs are not in it. The order is kept, so
    // comparing two results also shows a moved tab.
    std::vector<Uuid> topLevelIDs() const
    {
        std::vector<Uuid> ids;
        for (const auto& tab : world.browser.currentTabs())
            ids.push_back(tab->id);
        return ids;
    }
};

TEST_F(SimpleActionsTest, submitLoadsTheHomeTabOrOpensANewPageAsThePageShown)
{
    std::string page = server.url("/page.html");
    // Typed without its scheme, as a user would. The test server's address then has to come back
    // with http, not https.
    std::string address = page.substr(std::string("http://").size());
    struct Case {
        const char* name;
        // What is active: "home", "web", "notebook" or "none".
        std::string active;
        bool privateMode;
        std::string typed;
        bool opensNewTab;
        std::string expected;
    } cases[] = {
        { "an address in the home", "home", false, address, false, page },
        { "a search in the home", "home", false, "recette de crêpes", false,
            urlForInput("recette de crêpes", SearchEngine::duckduckgo).absoluteString() },
        { "an address over a page", "web", false, "  " + address + "\n", false, page },
        { "no page at all", "none", false, address, true, page },
        { "over the Notebook", "notebook", false, "recette", true, urlForInput("recette", SearchEngine::duckduckgo).absoluteString() },
        { "in private mode", "none", true, address, true, page },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // The cases share one store. Private mode is left first, then tabs and selection are
        // cleared, so that no case starts from what the last one opened.
        if (world.browser.privateMode.get())
            world.browser.exitPrivateMode(BrowserStore::Animated::no);
        world.browser.setCurrentTabs({});
        world.browser.selectedID.set(std::nullopt);
        std::shared_ptr<BrowserTab> active;
        if (item.active == "home")
            active = addSelectedTab("Nouvel onglet");
        else if (item.active == "web")
            active = addSelectedTab("Ailleurs", "https://example.org/ailleurs");
        else if (item.active == "notebook") {
            active = BrowserTab::create({ .internalPage = InternalPage::notebook });
            // Made by hand rather than by addTab(), so it is given its link to the store before it
            // is selected.
            active->store = world.browser.weakHandle();
            world.browser.setCurrentTabs({ active });
            world.browser.select(active);
        }
        if (item.privateMode) {
            world.browser.enterPrivateMode();
            // The private session is emptied as well, so that submit() finds no tab to reuse.
            world.browser.setCurrentTabs({});
            world.browser.selectedID.set(std::nullopt);
        }
        auto before = topLevelIDs();
        auto opened = SimpleModeActions::submit(world.browser, item.typed);
        ASSERT_NE(opened, nullptr);
        ASSERT_TRUE(opened->url.get());
        EXPECT_EQ(opened->url.get()->absoluteString(), item.expected);
        EXPECT_FALSE(opened->internalPage.get());
        EXPECT_EQ(world.browser.activeTab(), opened);
        EXPECT_EQ(opened->isPrivate, item.privateMode);
        if (item.opensNewTab) {
            EXPECT_EQ(world.browser.currentTabs().size(), before.size() + 1);
            EXPECT_EQ(world.browser.currentTabs().front(), opened);
            // Among the cases that open a new tab, the Notebook is the one that starts with an
            // active tab. It must stay what it was.
            if (active) {
                EXPECT_EQ(active->internalPage.get(), InternalPage::notebook);
            }
        } else {
            EXPECT_EQ(opened, active);
            EXPECT_EQ(topLevelIDs(), before);
        }
        opened->tearDown();
    }
}

TEST_F(SimpleActionsTest, blankTextOpensNothing)
{
    auto home = addSelectedTab("Nouvel onglet");
    // Nothing, spaces, and a mix of tab and line feeds: submit() returns null and the home stays
    // as it was.
    for (const char* typed : { "", "   ", "\n\t  \n" }) {
        EXPECT_EQ(SimpleModeActions::submit(world.browser, typed), nullptr);
        EXPECT_EQ(world.browser.currentTabs().size(), 1u);
        EXPECT_EQ(home->internalPage.get(), InternalPage::newTab);
    }
}

// Stands for the page's web view: notes whether each load came with the
// secure scheme the program added, as the web view reads it.
class CompletionRecorder final : public TabController {
public:
    explicit CompletionRecorder(BrowserTab& tab) : m_tab(tab) { }
    // completedAddress is compared during the call, because the tab may change it later; it has to
    // be set before the load starts for the flag to be true.
    void loadRequest(const Url& url) override { loads.push_back({ url.absoluteString(), m_tab.completedAddress == url }); }
    void loadFileURL(const Url&, const Url&) override { }
    void goBack() override { }
    void goForward() override { }
    void reload() override { }
    void stop() override { }
    void setPageZoom(double) override { }
    void evaluateScript(const std::string&) override { }
    void applyContentRules() override { }
    void tearDown() override { }
    std::vector<std::pair<std::string, bool>> loads;

private:
    // In the test the tab owns this recorder through its controller, so the reference stays good
    // as long as the recorder lives.
    BrowserTab& m_tab;
};

TEST_F(SimpleActionsTest, anAddressTypedWithoutSchemeMayFallBackToPlainHttp)
{
    auto home = addSelectedTab("Nouvel onglet");
    auto recorder = std::make_unique<CompletionRecorder>(*home);
    // Taken before the move, and good until controller.reset() destroys the recorder.
    auto* loads = &recorder->loads;
    home->controller = std::move(recorder);
    // The flag is true just where the program added https itself. A typed https is not marked, and
    // the loopback address gets http, so there is nothing to fall back from.
    struct Case {
        const char* typed;
        std::string loaded;
        bool completed;
    } cases[] = {
        { "example.org", "https://example.org", true },
        { "https://example.org/a", "https://example.org/a", false },
        { "127.0.0.1:8080/page.html", "http://127.0.0.1:8080/page.html", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        loads->clear();
        EXPECT_EQ(SimpleModeActions::submit(world.browser, c.typed), home);
        ASSERT_EQ(loads->size(), 1u);
        EXPECT_EQ(loads->front(), std::make_pair(c.loaded, c.completed));
    }
    // loads points into the recorder and must not be used after this. The tab is then put back to
    // a home page by hand, since the submits turned it into a web page.
    home->controller.reset();
    home->url.set(std::nullopt);
    home->internalPage.set(InternalPage::newTab);
    home->title.set("Nouvel onglet");

    auto opened = SimpleModeActions::submit(world.browser, "example.org");
    ASSERT_EQ(opened, home);
    EXPECT_EQ(opened->url.get()->absoluteString(), "https://example.org");
    // The home's "Nouvel onglet" gives way to the site until the page names
    // itself.
    EXPECT_EQ(opened->title.get(), "example.org");
    opened->tearDown();
}

TEST_F(SimpleActionsTest, homeReusesTheFirstHomePageAndNewPageAlwaysMakesOne)
{
    auto page = addSelectedTab("Page", "https://example.org/");
    auto nested = BrowserTab::create({ .title = "Sous-onglet" });
    nested->store = world.browser.weakHandle();
    nested->parent = page;
    world.browser.appendChild(page, nested);
    auto home = addTab("Nouvel onglet");

    // A home tab exists already, so it is selected and the count stays at 2; the nested tab is not
    // counted.
    SimpleModeActions::showHome(world.browser);
    EXPECT_EQ(world.browser.activeTab(), home);
    EXPECT_EQ(world.browser.currentTabs().size(), 2u);
    // While the home is shown nothing opens.
    SimpleModeActions::showHome(world.browser);
    EXPECT_EQ(world.browser.currentTabs().size(), 2u);

    auto further = SimpleModeActions::openNewPage(world.browser);
    EXPECT_EQ(world.browser.currentTabs().size(), 3u);
    EXPECT_EQ(world.browser.currentTabs().front(), further);
    EXPECT_EQ(world.browser.activeTab(), further);
    EXPECT_EQ(further->internalPage.get(), InternalPage::newTab);

    // Without a top-level home page (a nested one does not count), one is
    // made first among the pages.
    world.browser.setCurrentTabs({ page });
    world.browser.select(page);
    SimpleModeActions::showHome(world.browser);
    ASSERT_EQ(world.browser.currentTabs().size(), 2u);
    auto made = world.browser.currentTabs().front();
    EXPECT_EQ(made->internalPage.get(), InternalPage::newTab);
    EXPECT_EQ(world.browser.activeTab(), made);
    EXPECT_NE(made, nested);
}

TEST_F(SimpleActionsTest, pagesMadeInPrivateModeArePrivate)
{
    world.browser.enterPrivateMode();
    auto made = SimpleModeActions::openNewPage(world.browser);
    EXPECT_TRUE(made->isPrivate);
    auto privateTabs = world.browser.privateTabs.get();
    // Found in the private list itself, and not just marked private.
    EXPECT_NE(std::find(privateTabs.begin(), privateTabs.end(), made), privateTabs.end());
    world.browser.exitPrivateMode(BrowserStore::Animated::no);
}

}
}
