// "Nouvelle fenêtre" (Ctrl+N) on a page: the new window shows the page of
// the active tab, and once it closes the first window shows it again. Real
// windows of the program, a real key press, a real page from 127.0.0.1.
#include "WindowTestSupport.h"

#include "browser/BrowserTab.h"
#include "shell/BrowserWindow.h"
#include "shell/CommandActions.h"
#include "shell/QuilmCommands.h"
#include "shell/Shortcuts.h"

#include <gdk/x11/gdkx.h>
#include <gtkmm/application.h>

#include <webkit/webkit.h>

namespace vantrel {
namespace {

using test::runFor;
using test::runUntil;

// Searches depth first, `widget` itself included, and returns the first web view met, or null when
// there is none below it.
GtkWidget* findWebView(GtkWidget* widget)
{
    if (WEBKIT_IS_WEB_VIEW(widget))
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = findWebView(child))
            return found;
    }
    return nullptr;
}

// The colour drawn at the centre of the window's web view, as GTK renders
// the window now (the view's last frame included), as 0xRRGGBB. None when
// the window shows no web view.
std::optional<uint32_t> pageColour(Gtk::Window& window)
{
    GtkWidget* view = findWebView(GTK_WIDGET(window.gobj()));
    int width = window.get_width();
    int height = window.get_height();
    // A view not yet mapped or a window without a size also counts as no page, so callers can
    // simply poll until a colour comes.
    if (!view || !gtk_widget_get_mapped(view) || width <= 0 || height <= 0)
        return std::nullopt;
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(view)) / 2, static_cast<float>(gtk_widget_get_height(view)) / 2);
    graphene_point_t placed;
    // The centre is in the view's own coordinates, but the whole window is drawn below, so the
    // point is moved into the window's.
    if (!gtk_widget_compute_point(view, GTK_WIDGET(window.gobj()), &centre, &placed))
        return std::nullopt;
    GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(window.gobj()));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    // This call also frees the snapshot, which therefore has no unref of its own. The node is null
    // when nothing was drawn, and the colour then stays empty.
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    std::optional<uint32_t> colour;
    if (node) {
        // One pixel is all that is rendered, so the four bytes of `pixel` hold the whole texture
        // and 4 is its row length.
        graphene_rect_t area = GRAPHENE_RECT_INIT(placed.x, placed.y, 1, 1);
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window.gobj())), node, &area);
        guchar pixel[4] = {};
        gdk_texture_download(texture, pixel, 4);
        // The download gives premultiplied ARGB in the machine's byte order, which on a
        // little-endian one is blue, green, red, alpha. The bytes a0 50 20 ff thus become
        // 0x2050a0.
        colour = (uint32_t(pixel[2]) << 16) | (uint32_t(pixel[1]) << 8) | pixel[0];
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
    return colour;
}

// The window's X identifier in decimal, as xdotool takes it; empty when the surface is not an X11
// one.
std::string xid(Gtk::Window& window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    return GDK_IS_X11_SURFACE(surface) ? std::to_string(gdk_x11_surface_get_xid(surface)) : std::string();
}

GtkWidget* widgetWithTooltip(GtkWidget* widget, const std::string& tooltip)
{
    // A widget without a tooltip gives null, which must not reach the comparison.
    if (const char* text = gtk_widget_get_tooltip_text(widget); text && tooltip == text)
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = widgetWithTooltip(child, tooltip))
            return found;
    }
    return nullptr;
}

// Runs xdotool from the search path and waits for it to end. True only if it could be started and
// exited with 0.
bool xdotool(std::vector<std::string> arguments)
{
    // Goes in before any pointer is taken: inserting moves the strings, and pointers into them
    // would no longer hold.
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& part : arguments)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    gint status = 0;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status, nullptr);
    return ran && status == 0;
}

// Clicks the centre of `widget` with real X input.
bool click(Gtk::Window& window, GtkWidget* widget)
{
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(widget)) / 2, static_cast<float>(gtk_widget_get_height(widget)) / 2);
    graphene_point_t placed;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(window.gobj()), &centre, &placed))
        return false;
    double shadowX = 0, shadowY = 0;
    // xdotool counts from the corner of the X window, which includes the shadow GTK draws around
    // the window's content. The widget's position has to be shifted by that margin.
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &shadowX, &shadowY);
    return xdotool({ "mousemove", "--window", xid(window), std::to_string(static_cast<int>(placed.x + shadowX)), std::to_string(static_cast<int>(placed.y + shadowY)), "click", "1" });
}

// Opens real browser windows over one shared store, as the program does, and keeps account of
// them: a window sits in `windows` while it is open and moves to `closed` once GTK has destroyed
// it.
class NewWindowTest : public test::WindowTest {
protected:
    NewWindowTest()
        : shortcuts(world.defaults)
    {
        world.settings.hasOnboarded.set(true);
        world.settings.termsAccepted.set(true);
        static int runs = 0;
        // Each fixture gets its own identifier, and NON_UNIQUE keeps registration from handing
        // over to an instance already running.
        application = Gtk::Application::create("studio.quilm.VantrelTests.NewWindow" + std::to_string(++runs), Gio::Application::Flags::NON_UNIQUE);
        // Registering runs the application's startup, which GTK requires before windows are added;
        // no run() is needed for that.
        application->register_application();
        commands = std::make_unique<QuilmCommands>(application, world.browser, world.settings, shortcuts);
        // What the program does for "Nouvelle fenêtre".
        CommandActions::setHandler("newWindow", [this](BrowserStore&) { openWindow().present(); });
    }

    ~NewWindowTest() override
    {
        // The handler holds a pointer to this fixture, so it must not outlive it.
        CommandActions::removeHandler("newWindow");
        for (auto* window : windows)
            window->close();
        runFor(0.1);
        for (auto* window : closed)
            delete window;
    }

    // Creates a window and records it without showing it; callers present it themselves. The
    // reference stays valid after the window closes, until the fixture ends.
    BrowserWindow& openWindow()
    {
        BrowserWindowView::Stores stores { world.browser, world.settings, world.memory, dragWatcher };
        auto* window = new BrowserWindow(stores, commands->primaryMenu());
        window->set_default_size(1100, 760);
        application->add_window(*window);
        windows.push_back(window);
        // Closing a window disposes of its widgets (the program's web view
        // leaves with them); the wrapper goes at the end of the test.
        g_signal_connect(window->gobj(), "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
            // A C callback cannot capture, so the fixture travels as the user data. The signal
            // brings the C widget, hence the search by gobj().
            auto* test = static_cast<NewWindowTest*>(self);
            auto found = std::find_if(test->windows.begin(), test->windows.end(), [&](BrowserWindow* window) { return GTK_WIDGET(window->gobj()) == widget; });
            if (found != test->windows.end()) {
                // Saved before the erase, which invalidates `found`.
                test->closed.push_back(*found);
                test->windows.erase(found);
            }
        }), this);
        return *window;
    }

    Shortcuts shortcuts;
    Glib::RefPtr<Gtk::Application> application;
    std::unique_ptr<QuilmCommands> commands;
    // In the order of opening: in the test, index 0 is the first window and index 1 the one from
    // Ctrl+N.
    std::vector<BrowserWindow*> windows;
    std::vector<BrowserWindow*> closed;
    test::PageServer server;
};

TEST_F(NewWindowTest, ctrlNShowsTheActivePageInTheNewWindowAndTheFirstWindowGetsItBack)
{
    // One colour that the page never changes by itself.
    constexpr uint32_t blue = 0x2050a0;
    // The background is the same value as `blue`. Without margin and at full height it fills the
    // view, so the centre pixel shows it at any window size.
    server.page("/bleu", "<title>Bleu</title><style>html,body{margin:0;height:100%;background:#2050a0}</style>");
    auto tab = addTab("Bleu", server.url("/bleu"));
    world.browser.select(tab);
    auto& first = openWindow();
    first.present();
    ASSERT_TRUE(runUntil([&] { return pageColour(first) == blue; }, 30)) << std::hex << pageColour(first).value_or(0);

    ASSERT_TRUE(xdotool({ "key", "--window", xid(first), "ctrl+n" }));
    // Both conditions are needed: openWindow() lengthens the list before the handler presents the
    // window.
    ASSERT_TRUE(runUntil([&] { return windows.size() == 2 && gtk_widget_get_mapped(GTK_WIDGET(windows[1]->gobj())); }, 10));
    auto& second = *windows[1];
    EXPECT_TRUE(runUntil([&] { return pageColour(second) == blue; }, 10)) << std::hex << pageColour(second).value_or(0);

    GtkWidget* closeButton = widgetWithTooltip(GTK_WIDGET(second.gobj()), "Fermer la fenêtre");
    ASSERT_TRUE(closeButton);
    ASSERT_TRUE(click(second, closeButton));
    // The list shrinks in the destroy callback, so this waits for the window to be really gone,
    // not just clicked.
    ASSERT_TRUE(runUntil([&] { return windows.size() == 1; }, 10));
    EXPECT_TRUE(runUntil([&] { return pageColour(first) == blue; }, 10)) << std::hex << pageColour(first).value_or(0);
}

}
}
