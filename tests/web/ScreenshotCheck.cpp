// A look at the real thing: a window showing a page from a local server,
// saved as a PNG. Not part of the ordinary run; start it with
// --gtest_also_run_disabled_tests and look at /tmp/vantrel-web-window.png.
#include "WebTestSupport.h"

#include "browser/BrowserTab.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The DISABLED_ prefix makes GoogleTest skip this test unless asked. The window is drawn again off
// screen: its widget is recorded as a render node, the node is rendered to a texture and the
// texture is saved.
TEST_F(WebTest, DISABLED_savesAWindowShowingARealPage)
{
    TestServer server;
    server.page("/", "<!doctype html><meta charset=utf-8><title>Bonjour Vantrel</title>"
                     "<body style='font-family:sans-serif;background:linear-gradient(135deg,#312e81,#db2777);color:white;margin:0;height:100vh'>"
                     "<main style='padding:64px'><h1 style='font-size:56px;margin:0'>Bonjour depuis 127.0.0.1</h1>"
                     "<p style='font-size:24px'>Une vraie page WebKit, servie par libsoup, dans un onglet de Vantrel.</p>"
                     "<p><a style='color:#fde68a;font-size:22px' href='/suite?utm_source=capture'>Un lien</a></p></main></body>");
    auto tab = openTab();
    ASSERT_TRUE(loadAndWait(tab, server.url("/")));
    // The title reaches the tab separately from the end of the load, so it is waited for too.
    ASSERT_TRUE(runUntil([&] { return tab->title.get() == "Bonjour Vantrel"; }, pageTimeout));
    // Leaves the page time to paint: a finished load does not mean that its pixels are in the
    // window.
    runFor(1.0);

    auto paintable = gtk_widget_paintable_new(GTK_WIDGET(m_window->gobj()));
    int width = m_window->get_width();
    int height = m_window->get_height();
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    // This frees the snapshot as well, so it needs no release below. The node is null when nothing
    // was drawn.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    ASSERT_TRUE(node);
    // The window's own renderer is borrowed, not owned, and is not released here.
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(m_window->gobj()));
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    EXPECT_TRUE(gdk_texture_save_to_png(texture, "/tmp/vantrel-web-window.png"));
    g_object_unref(texture);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
}

}
