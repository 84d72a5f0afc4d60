/*
 * Drives web views against a test server and checks what page events do to the program: history
 * entries, a pending session save, zoom, child tabs, a reload after the web process dies, and
 * silence after a teardown. A test registers its pages, opens a tab, waits for a load, then
 * compares the tab's fields with the view or a shared store. Many effects arrive through the main
 * loop after the load, so they are polled with runUntil instead of being read at once. The history
 * store and the remembered zoom are not members of the fixture, so what one test leaves there
 * matters to the others.
 */
#include "WebTestSupport.h"

#include "browser/BrowserTab.h"
#include "library/HistoryStore.h"
#include "browser/SiteZoom.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

class PageEventsTest : public WebTest {
protected:
    // The history as "title <address>" lines, newest first.
    static std::vector<std::string> history()
    {
        // Keeps the store's own order. An entry with an empty title gives a line that starts with
        // the space before "<".
        std::vector<std::string> lines;
        for (const auto& entry : HistoryStore::shared().entries.get())
            lines.push_back(entry.title + " <" + entry.url.absoluteString() + ">");
        return lines;
    }

    TestServer server;
};

TEST_F(PageEventsTest, onlyOrdinaryTabsRecordTheirWebPagesInTheHistory)
{
    server.page("/ordinary", "<title>Ordinaire</title>");
    server.page("/private", "<title>Privé</title>");
    server.page("/ghost", "<title>Fantôme</title>");
    server.page("/blank-title", "<title></title>");

    // The private and ghost tabs load first, so anything they recorded would already be in the
    // history when it is compared below.
    ASSERT_TRUE(loadAndWait(openTab(Kind::isPrivate), server.url("/private")));
    ASSERT_TRUE(loadAndWait(openTab(Kind::ghost), server.url("/ghost")));
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/ordinary")));
    ASSERT_TRUE(loadAndWait(tab, server.url("/blank-title")));
    // A data address is loaded last in the same ordinary tab. Had it been recorded, it would stand
    // in front of the two expected lines.
    ASSERT_TRUE(loadAndWait(tab, "data:text/html,<title>Donn%C3%A9es</title>"));

    // The whole list is compared, so an extra entry fails the test as surely as a missing one. The
    // untitled page was visited last and therefore comes first.
    EXPECT_EQ(history(), (std::vector<std::string> { " <" + server.url("/blank-title") + ">", "Ordinaire <" + server.url("/ordinary") + ">" }));
    EXPECT_TRUE(HistoryStore::shared().saver.hasPending());
}

TEST_F(PageEventsTest, aFinishedPageSchedulesTheSessionSave)
{
    server.page("/", "<title>Page</title>");
    auto tab = openTab();
    // Drops any save already waiting after the tab was opened, so the one found below was
    // scheduled by the load.
    store().sessionSaver.cancel();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    EXPECT_TRUE(runUntil([&] { return store().sessionSaver.hasPending(); }, pageTimeout));
}

TEST_F(PageEventsTest, aRememberedSiteZoomIsAppliedWhenThePageFinishes)
{
    server.page("/", "<title>Zoom</title>");
    // The zoom is remembered by host, without the server's port, and must be saved before the load
    // whose end applies it.
    saveSiteZoom(std::string("127.0.0.1"), 0.9);
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // The tab's field and the view's real level are separate values, and both must follow the
    // remembered one.
    EXPECT_DOUBLE_EQ(tab->zoom.get(), 0.9);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(tab)), 0.9);
    // Puts 1.0 in place of 0.9, because other tests load pages from the same host.
    saveSiteZoom(std::string("127.0.0.1"), 1.0);
}

TEST_F(PageEventsTest, simpleModeEnlargesPagesWithoutARememberedZoom)
{
    server.page("/", "<title>Simple</title>");
    // Set before the tab exists, so the load runs in simple mode from its start.
    m_settings.simpleMode.set(true);
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    EXPECT_DOUBLE_EQ(tab->zoom.get(), 1.2);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(viewOf(tab)), 1.2);
}

TEST_F(PageEventsTest, aLinkOpeningAWindowBecomesASelectedChildOfTheSameKind)
{
    server.page("/", "<title>Parent</title><a id=open href=/child target=_blank>ouvrir</a>");
    server.page("/child", "<title>Enfant</title>");
    // Each turn opens a new parent, so waiting for exactly one child works for both kinds.
    for (auto kind : { Kind::ordinary, Kind::isPrivate }) {
        auto parent = openTab(kind);
        ASSERT_TRUE(loadAndWait(parent, server.url("/")));
        // Collapsed on purpose: finding the parent expanded below then shows that the new child
        // opened it.
        parent->isExpanded.set(false);
        ASSERT_TRUE(clickElement(parent, "#open"));
        ASSERT_TRUE(runUntil([&] { return parent->children.get().size() == 1; }, pageTimeout));
        auto child = parent->children.get().front();
        EXPECT_EQ(child->parent.lock(), parent);
        EXPECT_EQ(child->isPrivate, parent->isPrivate);
        EXPECT_FALSE(child->isGhost);
        EXPECT_FALSE(child->internalPage.get()) << "shown as a web page from the start";
        EXPECT_TRUE(parent->isExpanded.get());
        EXPECT_EQ(store().selectedID.get(), child->id);
        // The child is already in the list before its page has loaded. Waiting for its title first
        // makes the address check below safe from reading too early.
        EXPECT_TRUE(runUntil([&] { return child->title.get() == "Enfant"; }, pageTimeout));
        EXPECT_EQ(child->url.get()->absoluteString(), server.url("/child"));
        // The child browses with its parent's data: same network session.
        EXPECT_EQ(webkit_web_view_get_network_session(viewOf(child)), webkit_web_view_get_network_session(viewOf(parent)));
    }
}

TEST_F(PageEventsTest, aPageClosingItsWindowClosesItsTab)
{
    server.page("/", "<title>Parent</title><a id=open href=/closing target=_blank>ouvrir</a>");
    server.page("/closing", "<title>Se ferme</title>");
    auto parent = openTab();
    ASSERT_TRUE(loadAndWait(parent, server.url("/")));
    ASSERT_TRUE(clickElement(parent, "#open"));
    // Waits for the child's title too, so that the closing script runs in the loaded page and not
    // in a view that is still empty.
    ASSERT_TRUE(runUntil([&] { return parent->children.get().size() == 1 && parent->children.get().front()->title.get() == "Se ferme"; }, pageTimeout));
    // This pointer keeps the tab object readable after the parent's list has let go of it; the
    // last check needs that.
    auto child = parent->children.get().front();
    evaluate(child, "window.close(); 'fermé'");
    EXPECT_TRUE(runUntil([&] { return parent->children.get().empty(); }, pageTimeout));
    EXPECT_FALSE(child->controller);
}

TEST_F(PageEventsTest, thePageReloadsWhenItsWebProcessDies)
{
    server.page("/", "<title>Vivante</title>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // Counting starts after the first load, so the one commit expected below belongs to the
    // reload.
    int commits = 0;
    // The unary plus turns the lambda into a plain function pointer, which cannot capture; the
    // counter travels as the signal's user data.
    g_signal_connect(viewOf(tab), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
        if (event == WEBKIT_LOAD_COMMITTED)
            ++*static_cast<int*>(count);
    }), &commits);
    webkit_web_view_terminate_web_process(viewOf(tab));
    EXPECT_TRUE(runUntil([&] { return commits == 1; }, pageTimeout));
    EXPECT_TRUE(waitForPage(tab));
    EXPECT_EQ(addressOf(tab), server.url("/"));
    // The counter lives on this function's stack, so the handler must go before the test returns.
    // It is found by the counter's address.
    g_signal_handlers_disconnect_by_data(viewOf(tab), &commits);
}

TEST_F(PageEventsTest, afterTearDownThePageNoLongerReachesTheTab)
{
    server.page("/", "<title>Avant</title>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // The tab must have taken this title while its controller was listening, or finding it
    // unchanged at the end would prove nothing.
    ASSERT_TRUE(runUntil([&] { return tab->title.get() == "Avant"; }, pageTimeout));
    auto* controller = controllerOf(tab);
    WebKitWebView* view = viewOf(tab);
    controller->tearDown();
    // The teardown loads an empty page, which may take the old one's place
    // before or after a script sets the title: it is set until the view has
    // shown it. A controller still listening would have taken the title in
    // the same signal, before this test's handler.
    bool shown = false;
    gulong watch = g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer shown) {
        const char* title = webkit_web_view_get_title(view);
        if (title && std::string(title) == "Après")
            *static_cast<bool*>(shown) = true;
    }), &shown);
    // Each poll sets the title again until the handler has seen it, so a script that ran in the
    // page about to be replaced does no harm.
    EXPECT_TRUE(runUntil([&] {
        if (!shown)
            (void)evaluate(tab, "document.title = 'Après'");
        return shown;
    }, pageTimeout)) << "the view never showed the page's new title";
    g_signal_handler_disconnect(view, watch);
    EXPECT_EQ(tab->title.get(), "Avant");
    EXPECT_TRUE(controller->isTornDown());
    EXPECT_FALSE(gtk_widget_get_parent(controller->webView().gtkWidget()));
}

}
