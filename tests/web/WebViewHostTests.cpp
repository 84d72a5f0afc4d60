#include "WebTestSupport.h"

#include "browser/BrowserTab.h"
#include "web/WebViewHost.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

class WebViewHostTest : public WebTest {
protected:
    // A second window showing a host of `tab`.
    std::unique_ptr<Gtk::Window> windowShowing(const std::shared_ptr<BrowserTab>& tab, WebViewHost*& host)
    {
        auto window = std::make_unique<Gtk::Window>();
        host = WebViewHost::create(tab);
        window->set_child(*host);
        window->present();
        return window;
    }

    static GtkWidget* holderOf(const std::shared_ptr<BrowserTab>& tab)
    {
        return gtk_widget_get_parent(controllerOf(tab)->webView().gtkWidget());
    }

    TestServer server;
};

TEST_F(WebViewHostTest, theNewestWindowShowsTheViewAndTheOlderTakesItBackWhenItCloses)
{
    server.page("/", "<title>Partagé</title>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    auto* first = dynamic_cast<WebViewHost*>(m_window->get_child());
    ASSERT_TRUE(first);
    EXPECT_EQ(holderOf(tab), GTK_WIDGET(first->gobj()));

    WebViewHost* second = nullptr;
    auto secondWindow = windowShowing(tab, second);
    EXPECT_EQ(holderOf(tab), GTK_WIDGET(second->gobj())) << "the newer container wins";
    first->update();
    EXPECT_EQ(holderOf(tab), GTK_WIDGET(second->gobj())) << "the older one does not take it back by itself";

    secondWindow.reset();
    EXPECT_TRUE(runUntil([&] { return holderOf(tab) == GTK_WIDGET(first->gobj()); }, pageTimeout));
}

TEST_F(WebViewHostTest, showingASuspendedTabWakesItOnItsAddress)
{
    server.page("/", "<title>Réveil</title>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    tab->suspend();
    ASSERT_FALSE(tab->controller);
    EXPECT_TRUE(tab->isSuspended.get());

    show(tab);
    ASSERT_TRUE(tab->controller);
    EXPECT_FALSE(tab->isSuspended.get());
    EXPECT_TRUE(waitForPage(tab, [&](const std::string& address) { return address == server.url("/"); }));
}

TEST_F(WebViewHostTest, aTabOffScreenStillNavigates)
{
    server.page("/", "<title>Un</title>");
    server.page("/two", "<title>Deux</title>");
    auto background = openTab();
    ASSERT_TRUE(loadAndWait(background, server.url("/")));
    openTab();
    ASSERT_FALSE(gtk_widget_get_realized(controllerOf(background)->webView().gtkWidget()));
    ASSERT_TRUE(loadAndWait(background, server.url("/two")));
    EXPECT_TRUE(runUntil([&] { return background->title.get() == "Deux"; }, pageTimeout));
}

}
