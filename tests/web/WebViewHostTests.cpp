/*
 * Checks how one tab's web view moves between the windows that show it, and what happens to a tab
 * that is suspended or off screen. A GTK widget has a single parent at a time, so the parent of
 * the view's widget tells which host holds it. The window tests compare that parent with each
 * host, and one also reads a rendered pixel, since holding the widget does not prove that the page
 * is drawn. State that may settle later is polled with runUntil, while immediate effects are
 * asserted directly.
 */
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
        // The caller owns the window, and resetting the returned pointer is how the tests close
        // it. The host comes back as a raw pointer, which the tests leave alone after that reset.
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

    // The colour `window` draws at its centre, as GTK renders it now (the
    // web view's last frame included), as 0xRRGGBB; none when nothing could
    // be rendered.
    static std::optional<uint32_t> centreColour(Gtk::Window& window)
    {
        int width = window.get_width();
        int height = window.get_height();
        if (width <= 0 || height <= 0)
            return std::nullopt;
        GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(window.gobj()));
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, width, height);
        // This call consumes the snapshot, so only the node and the paintable are left to release.
        // It returns null when nothing was drawn, and the colour then stays empty.
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        std::optional<uint32_t> colour;
        if (node) {
            GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
            // Only the single pixel at the centre is rendered, so one row of 4 bytes is enough for
            // the download. Bytes A0 50 20 FF give 0x2050A0; alpha is dropped.
            graphene_rect_t area = GRAPHENE_RECT_INIT(static_cast<float>(width / 2), static_cast<float>(height / 2), 1, 1);
            GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
            guchar pixel[4] = {};
            gdk_texture_download(texture, pixel, 4);
            // Cairo's order: B, G, R, A.
            colour = (uint32_t(pixel[2]) << 16) | (uint32_t(pixel[1]) << 8) | pixel[0];
            g_object_unref(texture);
            gsk_render_node_unref(node);
        }
        g_object_unref(paintable);
        return colour;
    }

    // Waits until the window's centre shows the page's colour.
    [[nodiscard]] static bool showsColour(Gtk::Window& window, uint32_t colour)
    {
        // Each check renders the window afresh. An empty result never equals a colour, so a window
        // that cannot be rendered yet just keeps the wait going.
        return runUntil([&] { return centreColour(window) == colour; }, 10);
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
    // Updating the older host must leave the view where it is; otherwise two windows showing one
    // tab could keep pulling it from each other.
    first->update();
    EXPECT_EQ(holderOf(tab), GTK_WIDGET(second->gobj())) << "the older one does not take it back by itself";

    secondWindow.reset();
    EXPECT_TRUE(runUntil([&] { return holderOf(tab) == GTK_WIDGET(first->gobj()); }, pageTimeout));
}

TEST_F(WebViewHostTest, aPageMovedToAnotherWindowIsDrawnThereAndBackWhenThatWindowCloses)
{
    // A page of one colour that never changes by itself: only the move can
    // make the engine draw it again.
    constexpr uint32_t pageColour = 0x2050a0;
    // The CSS background must stay equal to pageColour, as the pixel is compared exactly.
    server.page("/", "<title>Bleu</title><style>html,body{margin:0;height:100%;background:#2050a0}</style>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // The colour must show before the move, so that a later failure points to the move and not to
    // the first load.
    ASSERT_TRUE(showsColour(*m_window, pageColour));

    WebViewHost* second = nullptr;
    auto secondWindow = windowShowing(tab, second);
    secondWindow->set_default_size(1000, 700);
    ASSERT_EQ(holderOf(tab), GTK_WIDGET(second->gobj()));
    EXPECT_TRUE(showsColour(*secondWindow, pageColour)) << std::hex << centreColour(*secondWindow).value_or(0);

    secondWindow.reset();
    // The view must be back in the first host before its pixel is worth checking, hence an
    // assertion that stops the test.
    ASSERT_TRUE(runUntil([&] { return holderOf(tab) == GTK_WIDGET(m_window->get_child()->gobj()); }, pageTimeout));
    EXPECT_TRUE(showsColour(*m_window, pageColour)) << std::hex << centreColour(*m_window).value_or(0);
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
    // Checked without running the main loop in between: showing the tab must create the controller
    // at once, while the page itself may arrive later.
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
    // The new tab takes the window over, and the next assertion confirms that the first tab's
    // widget is really unrealized before it navigates.
    openTab();
    ASSERT_FALSE(gtk_widget_get_realized(controllerOf(background)->webView().gtkWidget()));
    ASSERT_TRUE(loadAndWait(background, server.url("/two")));
    // Only /two carries this title, so it proves that the second page was reached.
    EXPECT_TRUE(runUntil([&] { return background->title.get() == "Deux"; }, pageTimeout));
}

}
