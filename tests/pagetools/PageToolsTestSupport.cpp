/*
 * Prepares GTK display tests once per process, gives each test a second window for its widgets,
 * and drives the real X pointer over them. The constructor runs the one-time setup before it
 * creates the window, so the stylesheets and the page tools are in place first. A test then calls
 * showView, which waits for the layout, and after it pointAt or clickWidget, which need a widget
 * with a size and an X11 surface. clickWidget goes through pointAt, and pointAt through surfaceID,
 * so a failure in either stops the click.
 */
#include "PageToolsTestSupport.h"

#include "design/Fonts.h"
#include "design/Stylesheets.h"
#include "platform/FileSystem.h"
#include "pagetools/PageToolsInstallation.h"
#include "pagetools/PageToolsStyle.h"
#include "shell/OverlayStylesheet.h"
#include "shell/WindowStylesheet.h"
#include "sidebar/SidebarStylesheet.h"

#include <gdk/x11/gdkx.h>

namespace vantrel::test {

namespace {

void ensurePageTools()
{
    static bool ready = [] {
        // The user's Downloads folder lies in the test's own home.
        std::string downloads = joinPath(testHome(), "Téléchargements");
        ensureDirectory(downloads);
        // GLib keeps the special folders in a cache, so the file is written first and the cache
        // reloaded after it; otherwise a lookup could still answer with the older folder.
        writeAtomically("XDG_DOWNLOAD_DIR=\"" + downloads + "\"\n", joinPath(g_get_user_config_dir(), "user-dirs.dirs"));
        g_reload_user_special_dirs_cache();
        registerAppFonts();
        ensureWebLayer();
        installStylesheets();
        installWindowStylesheet();
        installOverlayStylesheet();
        installSidebarStylesheet();
        installPageToolsStylesheet();
        installPageTools();
        return true;
    }();
    (void)ready;
}

}

Gtk::Widget* findInToplevels(const std::function<bool(Gtk::Widget&)>& match)
{
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (!window->get_visible())
            continue;
        if (auto* found = findWidget(*window, match))
            return found;
    }
    return nullptr;
}

std::string surfaceID(Gtk::Widget& widget)
{
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return {};
    return std::to_string(gdk_x11_surface_get_xid(surface));
}

PageToolsTest::PageToolsTest()
{
    ensurePageTools();
    viewWindow = new Gtk::Window();
    viewWindow->set_decorated(false);
}

PageToolsTest::~PageToolsTest()
{
    // The view came in by reference and stays the caller's, so it is detached before the window
    // goes.
    viewWindow->unset_child();
    viewWindow->close();
    delete viewWindow;
    runFor(0.05);
}

void PageToolsTest::showView(Gtk::Widget& widget, int width, int height)
{
    viewWindow->set_default_size(width, height);
    viewWindow->set_child(widget);
    viewWindow->present();
    EXPECT_TRUE(runUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, 5)) << "the widget was never laid out";
    runFor(0.1);
}

bool PageToolsTest::pointAt(Gtk::Widget& widget, double dx, double dy)
{
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    if (!native)
        return false;
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(widget.get_width() / 2.0 + dx), static_cast<float>(widget.get_height() / 2.0 + dy));
    graphene_point_t placed;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &centre, &placed))
        return false;
    double shadowX = 0, shadowY = 0;
    gtk_native_get_surface_transform(native, &shadowX, &shadowY);
    std::string surface = surfaceID(widget);
    if (surface.empty())
        return false;
    // The computed point counts from the native widget's corner, while xdotool counts from the
    // corner of the X window, shadow included. A 100 by 30 widget at (20, 40) has its centre at
    // (70, 55); with a shadow offset of (14, 12) the target is (84, 67), reached by way of (86,
    // 69).
    int x = static_cast<int>(placed.x + shadowX);
    int y = static_cast<int>(placed.y + shadowY);
    // Through a point beside it first: a pointer already standing there
    // would cross into nothing.
    return xdotool({ "mousemove", "--window", surface, std::to_string(x + 2), std::to_string(y + 2), "sleep", "0.05", "mousemove", "--window", surface,
        std::to_string(x), std::to_string(y) });
}

bool PageToolsTest::clickWidget(Gtk::Widget& widget, int button, int count)
{
    if (!pointAt(widget))
        return false;
    runFor(0.1);
    return xdotool({ "click", "--repeat", std::to_string(count), "--delay", "60", std::to_string(button) });
}

}
