/*
 * Asks an X11 window manager to keep a window above the others on every desktop, and moves a
 * window to the bottom right of its monitor's work area. Both jobs start from x11Target, which
 * gives the Xlib handles or nothing, so on other display systems no request is sent. A true result
 * means the X11 path was taken, not that the window manager complied.
 */
#include "web/FloatingWindow.h"

#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vantrel {

namespace {

// Handles borrowed from GDK; they are good only while the window keeps this surface, so they are
// fetched anew for each use.
struct X11Target {
    Display* display { nullptr };
    ::Window window { 0 };
    GdkSurface* surface { nullptr };
};

std::optional<X11Target> x11Target(Gtk::Window& window)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return std::nullopt;
    GdkDisplay* display = gdk_surface_get_display(surface);
    if (!GDK_IS_X11_DISPLAY(display))
        return std::nullopt;
    return X11Target { gdk_x11_display_get_xdisplay(display), gdk_x11_surface_get_xid(surface), surface };
}

// The EWMH way for a mapped window: a client message to the root window,
// which the window manager acts on.
void sendState(const X11Target& target, const char* first, const char* second)
{
    Display* display = target.display;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.serial = 0;
    event.xclient.send_event = True;
    event.xclient.display = display;
    event.xclient.window = target.window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    // With format 32, Xlib reads the payload as an array of longs, even where a long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // _NET_WM_STATE_ADD
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, first, False));
    // One message can change two states at once; zero says there is no second one.
    event.xclient.data.l[2] = second ? static_cast<long>(XInternAtom(display, second, False)) : 0;
    event.xclient.data.l[3] = 1; // From an application.
    // These masks deliver the event to the client that redirects the root's children, which is the
    // window manager.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void sendDesktop(const X11Target& target)
{
    Display* display = target.display;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.send_event = True;
    event.xclient.display = display;
    event.xclient.window = target.window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_DESKTOP", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(0xFFFFFFFF); // Every desktop.
    event.xclient.data.l[1] = 1;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void askForStates(Gtk::Window& window)
{
    auto target = x11Target(window);
    if (!target)
        return;
    sendState(*target, "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY");
    sendDesktop(*target);
    // XSendEvent only queues the messages in Xlib's buffer; the flush sends them now.
    XFlush(target->display);
}

}

bool FloatingWindow::keepAboveOnEveryWorkspace(Gtk::Window& window)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return false;
    // The states are asked for on every map: a window manager forgets them
    // when the window is withdrawn.
    window.signal_map().connect([&window] { askForStates(window); });
    // A window already on screen has had its map signal, so it would otherwise wait until it was
    // next shown.
    if (window.get_mapped())
        askForStates(window);
    return true;
}

// Needs a window that already has a surface; before that it returns false and moves nothing.
bool FloatingWindow::placeAtBottomRight(Gtk::Window& window, int width, int height, int rightMargin, int bottomMargin)
{
    auto target = x11Target(window);
    if (!target)
        return false;
    GdkDisplay* display = gdk_surface_get_display(target->surface);
    GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, target->surface);
    if (!monitor)
        return false;
    GdkRectangle area {};
    gdk_x11_monitor_get_workarea(monitor, &area);
    if (area.width <= 0 || area.height <= 0)
        return false;
    // With a work area at x 0 and 1920 wide, a width of 400 and a margin of 20, x is 1500.
    int x = area.x + area.width - width - rightMargin;
    int y = area.y + area.height - height - bottomMargin;
    // A window too large for the area would start outside it: 300 - 400 - 20 gives -120, which is
    // raised to area.x, so the top left corner stays visible.
    XMoveWindow(target->display, target->window, std::max(area.x, x), std::max(area.y, y));
    XFlush(target->display);
    return true;
}

}
