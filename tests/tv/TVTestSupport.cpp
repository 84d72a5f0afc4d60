#include "TVTestSupport.h"

#include "design/Fonts.h"
#include "design/Stylesheets.h"
#include "tv/TVStylesheet.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <algorithm>
#include <sstream>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vantrel::test {

namespace {

class TVEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        registerAppFonts();
        gtk_init();
        Gtk::init_gtkmm_internals();
        installStylesheets();
        installTVStylesheet();
    }
};

// The variable exists for its initializer, which registers the environment before main() runs the
// tests. googletest owns the object from then on and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new TVEnvironment);

// Gives 0 when the native has no surface yet, which is the case before it is realized, or when the
// display is not X11.
Window xWindow(Gtk::Native& native)
{
    GdkSurface* surface = gtk_native_get_surface(native.gobj());
    return surface && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : 0;
}

}

TVWorld::TVWorld() = default;

// The window is closed first, then the loop runs so that work left by the closing is handled, and
// the disk queue is drained last. All of it happens while the members still exist.
TVWorld::~TVWorld()
{
    if (auto* window = manager.window())
        manager.finishClose(*window);
    runFor(0.05);
    SerialQueue::disk().drain();
}

bool xdotool(std::vector<std::string> arguments)
{
    // argv points into these strings, so the program name goes in before the pointers are taken: a
    // later insertion would move them.
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& part : arguments)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    gint status = 0;
    // This blocks without turning the main loop, so the window handles nothing while xdotool runs;
    // its events are taken in below.
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status, nullptr);
    // A round trip to the X server queues every event it sent for that
    // input; then the program handles them all.
    if (auto* display = gdk_display_get_default())
        gdk_display_sync(display);
    runFor(0.02);
    // Bounded: an animation that redraws on every frame always has work
    // pending.
    const gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
    while (g_get_monotonic_time() < end && g_main_context_iteration(nullptr, FALSE)) {
    }
    return ran && status == 0;
}

std::string xid(Gtk::Native& native)
{
    return std::to_string(xWindow(native));
}

bool pressKeys(const std::string& keys)
{
    std::vector<std::string> arguments { "key", "--delay", "40" };
    std::istringstream words(keys);
    // One press per key named ("shift+Tab": two).
    int presses = 0;
    for (std::string key; words >> key;) {
        arguments.push_back(key);
        // A modifier sends a key press of its own, so each "+" adds one: "Up shift+Tab" gives 1 +
        // 2 = 3 presses to wait for.
        presses += 1 + static_cast<int>(std::count(key.begin(), key.end(), '+'));
    }
    // The presses are counted where they land, in whichever window has the
    // keyboard: the call returns once the program has taken them all in,
    // however busy the machine.
    int arrived = 0;
    // Each window is held, as a toolkit object, while its counter is on it:
    // a key may close it and free its C++ side.
    std::vector<std::pair<GtkWidget*, Glib::RefPtr<Gtk::EventControllerLegacy>>> counters;
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (!window->get_mapped())
            continue;
        auto counter = Gtk::EventControllerLegacy::create();
        // Capturing at the window counts a key before a widget further down can claim it, and
        // returning false lets it continue on its way.
        counter->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        counter->signal_event().connect([&arrived](const Glib::RefPtr<const Gdk::Event>& event) {
            if (event->get_event_type() == Gdk::Event::Type::KEY_PRESS)
                ++arrived;
            return false;
        }, false);
        window->add_controller(counter);
        counters.emplace_back(GTK_WIDGET(g_object_ref(window->gobj())), counter);
    }
    bool sent = xdotool(std::move(arguments));
    if (sent && !counters.empty()) {
        // A timeout here marks the test as failed but does not change the result, which tells only
        // whether xdotool succeeded.
        EXPECT_TRUE(runUntil([&] { return arrived >= presses; }, 10)) << "the keys never all arrived";
    }
    for (auto& [window, counter] : counters) {
        // A window destroyed by one of the keys has already dropped its controllers, and removing
        // one twice would be an error. Those still attached must go before returning, because
        // their handler refers to the local count.
        if (gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(counter->gobj())) == window)
            gtk_widget_remove_controller(window, GTK_EVENT_CONTROLLER(counter->gobj()));
        g_object_unref(window);
    }
    return sent;
}

// Clicks the widget's centre, converted from its own coordinates to the window's, then to the
// surface's by adding the offset of the shadow around the window. A 200 by 100 widget placed at
// 300,250 has its centre at 400,300; with a shadow of 12 on each side the pointer goes to 412,312.
bool clickWidget(Gtk::Native& native, Gtk::Widget& widget)
{
    auto* nativeWidget = dynamic_cast<Gtk::Widget*>(&native);
    if (!nativeWidget)
        return false;
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(widget.get_width()) / 2, static_cast<float>(widget.get_height()) / 2);
    graphene_point_t placed;
    if (!gtk_widget_compute_point(widget.gobj(), nativeWidget->gobj(), &centre, &placed))
        return false;
    double shadowX = 0, shadowY = 0;
    gtk_native_get_surface_transform(native.gobj(), &shadowX, &shadowY);
    return xdotool({ "mousemove", "--window", xid(native), std::to_string(static_cast<int>(placed.x + shadowX)),
        std::to_string(static_cast<int>(placed.y + shadowY)), "click", "1" });
}

// Takes coordinates in the X window itself, shadow included: unlike clickWidget, it adds no
// offset.
bool movePointer(Gtk::Native& native, int x, int y)
{
    return xdotool({ "mousemove", "--window", xid(native), std::to_string(x), std::to_string(y) });
}

TVRootView* rootView(TVManager& manager)
{
    auto* window = manager.window();
    return window ? dynamic_cast<TVRootView*>(window->get_child()) : nullptr;
}

TVHome* home(TVManager& manager)
{
    auto* root = rootView(manager);
    if (!root)
        return nullptr;
    return dynamic_cast<TVHome*>(findWidget(*root, [](Gtk::Widget& widget) { return dynamic_cast<TVHome*>(&widget) != nullptr; }));
}

bool hasAccessibleName(Gtk::Widget& widget, const std::string& name)
{
    // GTK returns null when the label matches, otherwise a newly allocated description of the
    // actual value, which has to be freed.
    char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str());
    bool matches = mismatch == nullptr;
    g_free(mismatch);
    return matches;
}

Gtk::Widget* widgetNamed(Gtk::Widget& root, const std::string& name)
{
    // A label names itself by its text; the controls and groups carry the
    // names given to them.
    return findWidget(root, [&](Gtk::Widget& widget) { return !dynamic_cast<Gtk::Label*>(&widget) && hasAccessibleName(widget, name); });
}

struct StandInWindowManager::Private {
    Display* display { nullptr };
    Atom state { None };
    Atom fullscreen { None };
    Atom protocols { None };
    Atom deleteWindow { None };

    // Replaces the whole state list, so any other state the window had goes too. Xlib takes format
    // 32 data as an array of longs, which is how an Atom is stored, even where a long has 64 bits.
    void setFullscreen(Window window, bool on)
    {
        if (on) {
            XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&fullscreen), 1);
        } else {
            XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
        }
        XFlush(display);
    }

    bool isFullscreen(Window window)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        // Reads at most 32 atoms. A window without the property leaves data null and counts as not
        // fullscreen.
        if (XGetWindowProperty(display, window, state, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &data) == Success && data) {
            auto* atoms = reinterpret_cast<Atom*>(data);
            for (unsigned long index = 0; index < count; ++index)
                found = found || atoms[index] == fullscreen;
            XFree(data);
        }
        return found;
    }
};

StandInWindowManager::StandInWindowManager()
    : m_private(std::make_unique<Private>())
{
    auto& p = *m_private;
    p.display = XOpenDisplay(nullptr);
    if (!p.display)
        return;
    p.state = XInternAtom(p.display, "_NET_WM_STATE", False);
    p.fullscreen = XInternAtom(p.display, "_NET_WM_STATE_FULLSCREEN", False);
    p.protocols = XInternAtom(p.display, "WM_PROTOCOLS", False);
    p.deleteWindow = XInternAtom(p.display, "WM_DELETE_WINDOW", False);
    // State requests are sent to the root window, and this mask is enough to receive them. It also
    // brings notices of windows being created, moved or mapped, which pump() discards.
    XSelectInput(p.display, DefaultRootWindow(p.display), SubstructureNotifyMask);
    XFlush(p.display);
    // The timer holds a bare pointer to this object, so the destructor removes it before anything
    // else goes.
    m_source = g_timeout_add(5, [](gpointer self) -> gboolean {
        static_cast<StandInWindowManager*>(self)->pump();
        return G_SOURCE_CONTINUE;
    }, this);
}

StandInWindowManager::~StandInWindowManager()
{
    if (m_source)
        g_source_remove(m_source);
    if (m_private->display)
        XCloseDisplay(m_private->display);
}

void StandInWindowManager::pump()
{
    auto& p = *m_private;
    if (!p.display)
        return;
    // XNextEvent blocks on an empty queue, so it is called only when XPending reports an event.
    while (XPending(p.display)) {
        XEvent event;
        XNextEvent(p.display, &event);
        if (event.type != ClientMessage || event.xclient.message_type != p.state)
            continue;
        const auto& data = event.xclient.data.l;
        // One request may name two states at once, so fullscreen can be in either slot.
        if (static_cast<Atom>(data[1]) != p.fullscreen && static_cast<Atom>(data[2]) != p.fullscreen)
            continue;
        Window window = event.xclient.window;
        bool current = p.isFullscreen(window);
        // 0 removes, 1 adds, 2 toggles.
        bool wanted = data[0] == 1 || (data[0] == 2 && !current);
        // Only a request that would really end fullscreen is counted: a toggle (2) on a fullscreen
        // window is, a removal (0) on an ordinary one is not. When leaving is not honoured, the
        // request is still counted but the window keeps its state.
        if (!wanted && current) {
            ++m_leaveRequests;
            if (!honourLeaving)
                continue;
        }
        p.setFullscreen(window, wanted);
    }
}

// Changes the state directly, as when the window manager acts by itself, so it does not count as a
// leave request.
void StandInWindowManager::leaveFullScreen(Gtk::Native& native)
{
    m_private->setFullscreen(xWindow(native), false);
}

void StandInWindowManager::askToClose(Gtk::Native& native)
{
    auto& p = *m_private;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = xWindow(native);
    event.xclient.message_type = p.protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(p.deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the message to the client that created the
    // window, which then decides whether to close.
    XSendEvent(p.display, event.xclient.window, False, NoEventMask, &event);
    XFlush(p.display);
}

TVDisplayTest::TVDisplayTest()
    : browserWindow(std::make_unique<Gtk::Window>())
{
    browserWindow->set_title("Navigateur");
    browserWindow->set_default_size(900, 600);
    browserWindow->present();
    EXPECT_TRUE(runUntil([this] { return browserWindow->get_mapped() && browserWindow->is_active(); }, 10)) << "the browser window never took the keyboard";
    TVManager::setBrowserWindowFilter({});
}

TVDisplayTest::~TVDisplayTest()
{
    if (auto* window = world.manager.window())
        world.manager.finishClose(*window);
    browserWindow->destroy();
    runFor(0.1);
}

TVWindow& TVDisplayTest::openTV()
{
    world.manager.open();
    auto* window = world.manager.window();
    EXPECT_TRUE(window);
    // The condition also acts: it is evaluated repeatedly, and a pass that finds the intro in an
    // active window sends "back", after which it waits for the home to be focused and laid out.
    EXPECT_TRUE(runUntil([&] {
        // The intro plays at every opening: these tests start from the home,
        // so they skip it as the controller's "back" does.
        auto* root = rootView(world.manager);
        if (root && window->is_active() && root->model().screen.get().kind == TVModel::Screen::Kind::intro)
            root->handle(TVCommand::back);
        auto* home = test::home(world.manager);
        // The tiles take their width from the laid-out home's a moment
        // after it shows: keys sent before would scroll to stale sizes.
        return window->get_mapped() && window->is_active() && home && home->focusedWidget() && home->focusedWidget()->has_focus()
            && home->get_width() > 0 && home->currentTileWidth() == TVHome::tileWidth(home->get_width());
    }, 10));
    // The crossfade from the intro ends.
    EXPECT_TRUE(runUntil([&] {
        auto* root = rootView(world.manager);
        // The screens' stack is recognised by its "intro" page, as the tree may hold other stacks.
        auto* screens = root ? dynamic_cast<Gtk::Stack*>(findWidget(*root, [](Gtk::Widget& widget) {
            auto* stack = dynamic_cast<Gtk::Stack*>(&widget);
            return stack && stack->get_child_by_name("intro");
        })) : nullptr;
        return screens && screens->get_visible_child_name() == "home" && !screens->get_transition_running();
    }, 5));
    return *window;
}

}
