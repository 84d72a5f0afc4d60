/*
 * Drives tabs through clicks, script navigations and form posts against a local server, and checks
 * where each one ends: in the same tab, a child tab, the peek, the second pane or nowhere. The
 * fixture serves a home page with three links and their target, and a test adds its own pages
 * before it loads them. Two witnesses are compared, the tab's address and the requests the server
 * recorded, since an address cleaned after the request would look right in the tab alone. Waits
 * poll for a result; where nothing more may happen, a short pause comes before the check.
 */
#include "WebTestSupport.h"
#include "TestWaits.h"

#include "browser/BrowserTab.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// GoogleTest builds a new fixture for each test, so the server and its record of requests start
// afresh and the counts below need no baseline.
class NavigationPolicyTest : public WebTest {
protected:
    NavigationPolicyTest()
    {
        // The tracked link mixes a parameter to drop with one to keep, so a cleaner that threw
        // away the whole query would be caught as well.
        server.page("/", "<title>Liens</title>"
                         "<p><a id=plain href=/target>cible</a></p>"
                         "<p><a id=tracked href='/target?utm_source=mail&id=7'>suivi</a></p>"
                         "<p><a id=blank href=/target target=_blank>fenêtre</a></p>");
        server.page("/target", "<title>Cible</title>");
    }

    // Gives the queries in the order of requestsFor. Callers that take front() have to wait for a
    // request first, as the list is empty until one arrives.
    std::vector<std::string> queriesFor(const std::string& path) const
    {
        std::vector<std::string> queries;
        for (const auto& request : server.requestsFor(path))
            queries.push_back(request.query);
        return queries;
    }

    TestServer server;
};

TEST_F(NavigationPolicyTest, aCtrlClickOpensAChildTabOfTheSameKindAndKeepsTheSelection)
{
    // A new tab for each kind keeps the count of children starting from zero.
    for (auto kind : { Kind::ordinary, Kind::isPrivate, Kind::ghost }) {
        auto tab = openTab(kind);
        // Selected before the click, so that the later check can tell a selection that stayed from
        // one that moved to the child.
        store().select(tab);
        ASSERT_TRUE(loadAndWait(tab, server.url("/")));
        ASSERT_TRUE(clickElement(tab, "#plain", "ctrl"));
        // The child arrives some time after the click, through the event loop.
        ASSERT_TRUE(runUntil([&] { return tab->children.get().size() == 1; }, pageTimeout));
        auto child = tab->children.get().front();
        EXPECT_EQ(child->url.get()->absoluteString(), server.url("/target"));
        // A child that lost the kind of its parent would load a private link in an ordinary tab.
        EXPECT_EQ(child->isPrivate, tab->isPrivate);
        EXPECT_EQ(child->isGhost, tab->isGhost);
        EXPECT_EQ(child->parent.lock(), tab);
        EXPECT_EQ(store().selectedID.get(), tab->id) << "the current tab stays selected";
        EXPECT_EQ(addressOf(tab), server.url("/")) << "the page itself does not move";
    }
}

// Same click as with ctrl alone, but shift moves the selection to the child.
TEST_F(NavigationPolicyTest, aCtrlShiftClickSelectsTheNewChild)
{
    auto tab = openTab();
    store().select(tab);
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(clickElement(tab, "#plain", "ctrl+shift"));
    ASSERT_TRUE(runUntil([&] { return tab->children.get().size() == 1; }, pageTimeout));
    EXPECT_EQ(store().selectedID.get(), tab->children.get().front()->id);
}

// The table pairs a link and its modifiers with the expected selection. Shift selects the child
// here too, where with the ordinary button it would open the peek.
TEST_F(NavigationPolicyTest, aMiddleClickOpensAChildTabLikeCtrlClickAndNeverReplacesThePage)
{
    struct Case {
        const char* link;
        const char* modifiers;
        bool selectsChild;
    } cases[] = {
        { "#plain", "", false },
        { "#blank", "", false }, // a link that would open a window: still one child
        { "#plain", "shift", true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.link) + " " + test.modifiers);
        auto tab = openTab();
        store().select(tab);
        ASSERT_TRUE(loadAndWait(tab, server.url("/")));
        // The last argument is the mouse button: 2 is the middle one in GTK's numbering.
        ASSERT_TRUE(clickElement(tab, test.link, test.modifiers, 2));
        ASSERT_TRUE(runUntil([&] { return tab->children.get().size() == 1; }, pageTimeout));
        auto child = tab->children.get().front();
        EXPECT_EQ(child->url.get()->absoluteString(), server.url("/target"));
        EXPECT_EQ(child->parent.lock(), tab);
        EXPECT_EQ(store().selectedID.get(), test.selectsChild ? child->id : tab->id);
        // The wait above ends with the first child. This pause lets a second one, or a navigation
        // of the page itself, show up before the count is checked again.
        ASSERT_TRUE(runPast(0.3));
        EXPECT_EQ(tab->children.get().size(), 1u);
        EXPECT_EQ(addressOf(tab), server.url("/")) << "the page itself does not move";
        EXPECT_FALSE(store().peek.get());
    }
}

TEST_F(NavigationPolicyTest, aShiftClickOpensTheLinkInThePeek)
{
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    ASSERT_TRUE(clickElement(tab, "#plain", "shift"));
    // The peek holds no tab until the click is handled, so the pointer itself is the signal to
    // wait for.
    ASSERT_TRUE(runUntil([&] { return store().peek.get() != nullptr; }, pageTimeout));
    EXPECT_EQ(store().peek.get()->url.get()->absoluteString(), server.url("/target"));
    // Time for a wrong second effect, such as the page moving or a child opening beside the peek.
    ASSERT_TRUE(runPast(0.3));
    EXPECT_EQ(addressOf(tab), server.url("/"));
    EXPECT_TRUE(tab->children.get().empty());
}

TEST_F(NavigationPolicyTest, trackingParametersAreRemovedFromTypedAddressesLinksAndScriptNavigations)
{
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/?fbclid=abc")));
    // With its one parameter gone the question mark goes too: "/?fbclid=abc" becomes "/".
    EXPECT_EQ(addressOf(tab), server.url("/"));

    // The trailing string is the value the script returns. The click comes from script and carries
    // no modifier, so the tab itself navigates.
    evaluate(tab, "document.getElementById('tracked').click(); 'cliqué'");
    ASSERT_TRUE(waitForPage(tab, [&](const std::string& address) { return address.find("/target") != std::string::npos; }));
    // From "utm_source=mail&id=7" the tracking part goes and "id=7" stays.
    EXPECT_EQ(addressOf(tab), server.url("/target?id=7"));

    // A page's own script changing the address is cleaned too.
    evaluate(tab, "location.href = '/target?utm_campaign=x&page=2'; 'parti'");
    // Waits for "page=2" and not for "/target": the tab is already on that path, so the latter
    // would hold at once.
    ASSERT_TRUE(waitForPage(tab, [&](const std::string& address) { return address.find("page=2") != std::string::npos; }));
    EXPECT_EQ(addressOf(tab), server.url("/target?page=2"));

    // The server's record shows whether cleaning came before the request; a page loaded first and
    // cleaned afterwards would leave "fbclid" here.
    for (const auto& query : queriesFor("/"))
        EXPECT_EQ(query.find("fbclid"), std::string::npos) << query;
    EXPECT_EQ(queriesFor("/target").front(), "id=7") << "the link's tracking never reached the server";
}

TEST_F(NavigationPolicyTest, withCleaningOffAddressesLoadAsWritten)
{
    // Set before the tab opens and loads, so the first navigation already runs without cleaning.
    m_settings.cleanLinks.set(false);
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/?fbclid=abc")));
    EXPECT_EQ(addressOf(tab), server.url("/?fbclid=abc"));
}

// A navigation inside a frame must not be cleaned by loading the cleaned address in the tab, which
// would replace the whole page with the frame's content.
TEST_F(NavigationPolicyTest, aFrameCannotMakeTheTabLoadItsAddress)
{
    server.page("/framed", "<title>Cadre</title><iframe id=frame src='/inner?utm_source=frame'></iframe>");
    server.page("/inner", "<a id=deeper href='/target?utm_source=inner'>plus loin</a>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/framed")));
    ASSERT_TRUE(runUntil([&] { return server.requestsFor("/inner").size() == 1; }, pageTimeout));
    EXPECT_EQ(queriesFor("/inner").front(), "utm_source=frame") << "a subframe's own address is its business";

    // The frame shares the page's origin, so the outer script can reach into its document and
    // click there.
    evaluate(tab, "document.getElementById('frame').contentDocument.getElementById('deeper').click(); 'cliqué'");
    ASSERT_TRUE(runUntil([&] { return server.requestsFor("/target").size() == 1; }, pageTimeout));
    ASSERT_TRUE(runPast(0.3));
    EXPECT_EQ(addressOf(tab), server.url("/framed")) << "the tab stays on its page";
    // The query arrives uncleaned, as the link's navigation belongs to the frame.
    EXPECT_EQ(queriesFor("/target").front(), "utm_source=inner");
}

// Cleaning an address means loading another one, and that load would be a GET without the form's
// body. A post therefore goes out with its tracking parameter intact.
TEST_F(NavigationPolicyTest, aPostedFormKeepsItsMethodAndBodyEvenToATrackedAddress)
{
    server.page("/form", "<title>Formulaire</title><form id=form method=post action='/posted?utm_source=form'>"
                         "<input name=champ value=valeur></form>");
    server.page("/posted", "<title>Reçu</title>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/form")));
    // requestSubmit() goes through validation and the submit event as a button would, which
    // submit() skips.
    evaluate(tab, "document.getElementById('form').requestSubmit(); 'envoyé'");
    ASSERT_TRUE(runUntil([&] { return !server.requestsFor("/posted").empty(); }, pageTimeout));
    auto posted = server.requestsFor("/posted").front();
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.body, "champ=valeur");
    EXPECT_EQ(posted.query, "utm_source=form");
    ASSERT_TRUE(waitForPage(tab, [&](const std::string& address) { return address.find("/posted") != std::string::npos; }));
    // A second load would come after the first page has shown, so the count is taken a little
    // later.
    ASSERT_TRUE(runPast(0.3));
    EXPECT_EQ(server.requestsFor("/posted").size(), 1u) << "not loaded again as a GET";
}

TEST_F(NavigationPolicyTest, aWebPageCannotOpenLocalFilesOrOtherSchemes)
{
    server.page("/local", "<title>Local</title><a id=file href='file:///etc/hostname'>fichier</a><a id=mail href='mailto:a@b.example'>mail</a>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/local")));
    // Both clicks run in one script, so the page is still there for the second if the first is
    // refused.
    evaluate(tab, "document.getElementById('file').click(); document.getElementById('mail').click(); 'cliqué'");
    // Neither link leads anywhere, even a moment later.
    ASSERT_TRUE(runPast(0.5));
    EXPECT_EQ(addressOf(tab), server.url("/local"));
    EXPECT_TRUE(tab->children.get().empty());
}

TEST_F(NavigationPolicyTest, splitRoutingSendsLinksToOtherPagesIntoTheSecondPane)
{
    // The "here" link changes only the query and the fragment, the "away" link the path. The first
    // must stay in its pane and the second must move to the other.
    server.page("/split", "<title>Volet</title><a id=away href=/target>ailleurs</a><a id=here href='/split?tri=1#bas'>ici</a>");
    auto secondary = openTab();
    ASSERT_TRUE(loadAndWait(secondary, server.url("/")));
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/split")));
    // The panes are set up after both loads, so neither of those goes through split routing.
    store().selectedID.set(tab->id);
    store().secondaryID.set(secondary->id);

    evaluate(tab, "document.getElementById('here').click(); 'ici'");
    ASSERT_TRUE(waitForPage(tab, [&](const std::string& address) { return address.find("tri=1") != std::string::npos; }));

    evaluate(tab, "document.getElementById('away').click(); 'ailleurs'");
    // The second pane started on "/", so reaching the target shows the link was sent there.
    ASSERT_TRUE(waitForPage(secondary, [&](const std::string& address) { return address == server.url("/target"); }));
    EXPECT_NE(addressOf(tab), server.url("/target"));
}

}
