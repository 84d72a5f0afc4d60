/* The eye of the frame benchmarks: reports on its standard output, one line
 * each and at once, every key the X server takes and every change drawn on
 * its screen, with the server's own time of each (milliseconds), so that a
 * key and the frame it brings are timed by one clock whatever the load of
 * the machine on the reader's side:
 *     key <press|release> <keycode> <time>
 *     damage <time> <x> <y> <width> <height>
 * Keys come from the input extension's raw events (every key, whichever
 * window has the focus); changes from a damage object on the root window,
 * which sees the drawing of every window under it. It runs until its
 * standard input closes or the display goes away. */
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(void)
{
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "screen_watch: no display\n");
        return 1;
    }
    int damageEvent, damageError, inputOpcode, inputEvent, inputError;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        fprintf(stderr, "screen_watch: no damage extension\n");
        return 1;
    }
    if (!XQueryExtension(display, "XInputExtension", &inputOpcode, &inputEvent, &inputError)) {
        fprintf(stderr, "screen_watch: no input extension\n");
        return 1;
    }
    int major = 2, minor = 0;
    if (XIQueryVersion(display, &major, &minor) != Success) {
        fprintf(stderr, "screen_watch: input extension older than 2.0\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)];
    memset(bits, 0, sizeof bits);
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask = { XIAllMasterDevices, sizeof bits, bits };
    XISelectEvents(display, root, &mask, 1);
    Damage damage = XDamageCreate(display, root, XDamageReportRawRectangles);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);

    struct pollfd watched[2] = { { ConnectionNumber(display), POLLIN, 0 }, { STDIN_FILENO, POLLIN, 0 } };
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == damageEvent + XDamageNotify) {
                XDamageNotifyEvent* notify = (XDamageNotifyEvent*)&event;
                printf("damage %lu %d %d %d %d\n", (unsigned long)notify->timestamp, notify->area.x, notify->area.y,
                    notify->area.width, notify->area.height);
            } else if (event.type == GenericEvent && event.xcookie.extension == inputOpcode
                && XGetEventData(display, &event.xcookie)) {
                XIRawEvent* raw = event.xcookie.data;
                printf("key %s %d %lu\n", event.xcookie.evtype == XI_RawKeyPress ? "press" : "release", raw->detail,
                    (unsigned long)raw->time);
                XFreeEventData(display, &event.xcookie);
            }
        }
        fflush(stdout);
        if (poll(watched, 2, -1) < 0)
            break;
        if (watched[1].revents & (POLLIN | POLLHUP)) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
        if (watched[0].revents & (POLLHUP | POLLERR))
            break;
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    return 0;
}
