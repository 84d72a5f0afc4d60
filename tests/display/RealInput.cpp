#include "RealInput.h"

#include "TestSupport.h"

#include <gdk/x11/gdkx.h>
#include <glib.h>

#include <array>
#include <cmath>
#include <optional>
#include <map>
#include <memory>

namespace vantrel::test {

RealInput::RealInput(Gtk::Window& window)
    : m_window(window)
{
}

std::string RealInput::windowID() const
{
    GtkNative* native = GTK_NATIVE(m_window.gobj());
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return {};
    return std::to_string(gdk_x11_surface_get_xid(surface));
}

bool RealInput::available() const
{
    gchar* path = g_find_program_in_path("xdotool");
    bool found = path != nullptr;
    g_free(path);
    return found && !windowID().empty();
}

void RealInput::settle(double seconds)
{
    runFor(seconds);
}

bool runXdotool(std::vector<std::string> arguments, std::string* output)
{
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& part : arguments)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    gchar* printed = nullptr;
    gint status = 0;
    auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | (output ? G_SPAWN_STDERR_TO_DEV_NULL : 0));
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, output ? &printed : nullptr, nullptr, &status, nullptr);
    if (output) {
        *output = printed ? printed : "";
        while (!output->empty() && (output->back() == '\n' || output->back() == ' '))
            output->pop_back();
    }
    g_free(printed);
    return ran && status == 0;
}

namespace {

bool anyWindowOfOursActive()
{
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint index = 0; index < g_list_model_get_n_items(toplevels); ++index) {
        auto* window = static_cast<GtkWindow*>(g_list_model_get_item(toplevels, index));
        bool active = gtk_window_is_active(window);
        g_object_unref(window);
        if (active)
            return true;
    }
    return false;
}

}

bool RealInput::run(const std::vector<std::string>& arguments)
{
    // Its events wait in the X queue until the main loop reads them.
    bool ran = runXdotool(arguments);
    // xdotool ends once the server has taken its events; a round trip to the
    // server then brings every event they caused to this program's queue
    // before the pause in which the toolkit handles them, however busy the
    // machine. (Running the loop until nothing is pending instead would
    // follow every frame of an animation they started.)
    if (GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(m_window.gobj())))
        gdk_display_sync(display);
    settle();
    return ran;
}

bool RealInput::focus()
{
    std::string window = windowID();
    if (window.empty())
        return false;
    m_window.present();
    if (!runUntil([&] { return m_window.get_mapped(); }, 5))
        return false;
    // The pointer over the window: the test's X server gives the keyboard to
    // the window under the pointer. Its focus is never set on a window by
    // hand, as that would outlast the window and leave later windows without
    // the keyboard.
    bool done = run({ "mousemove", "--window", window, "4", "4" });
    if (runUntil([&] { return m_window.is_active(); }, 2))
        return done;
    // The keyboard no longer follows the pointer once a window that had it
    // closed: the server then gives it to the screen's root for good. It is
    // handed back to whatever window lies under the pointer (PointerRoot,
    // window 1 in X's terms).
    done = run({ "windowfocus", "1" }) && run({ "mousemove", "--window", window, "6", "6" }) && done;
    return runUntil([&] { return m_window.is_active(); }, 2) && done;
}

void RealInput::sayWhereKeysGo() const
{
    // Keys sent while none of this program's windows has the keyboard reach
    // another program's window or nothing: a failure that follows is not
    // the tested program's. Said at once, with where the keys go.
    if (anyWindowOfOursActive())
        return;
    std::string focused;
    std::string pointer;
    runXdotool({ "getwindowfocus", "getwindowname" }, &focused);
    runXdotool({ "getmouselocation", "--shell" }, &pointer);
    for (char& character : pointer) {
        if (character == '\n')
            character = ' ';
    }
    g_printerr("RealInput: keys sent while no window of this program is active (window %s; X focus on \"%s\"; pointer %s)\n", windowID().c_str(),
        focused.c_str(), pointer.c_str());
}

bool RealInput::keys(const std::vector<std::string>& combinations)
{
    sayWhereKeysGo();
    std::vector<std::string> arguments { "key", "--delay", "20" };
    arguments.insert(arguments.end(), combinations.begin(), combinations.end());
    return run(arguments);
}

bool RealInput::burst(const std::vector<std::string>& combinations)
{
    sayWhereKeysGo();
    std::vector<std::string> arguments { "key", "--delay", "3" };
    arguments.insert(arguments.end(), combinations.begin(), combinations.end());
    return run(arguments);
}

std::vector<std::string> RealInput::keysFor(const std::string& text)
{
    static const std::map<char, std::string> named {
        { '.', "period" }, { ':', "colon" }, { '/', "slash" }, { '-', "minus" }, { '_', "underscore" }, { ' ', "space" },
        { '?', "question" }, { '>', "greater" }, { '=', "equal" }, { '&', "ampersand" }, { '#', "numbersign" },
    };
    std::vector<std::string> keys;
    for (char character : text) {
        if (auto found = named.find(character); found != named.end())
            keys.push_back(found->second);
        else
            keys.push_back(std::string(1, character));
    }
    return keys;
}

bool RealInput::type(const std::string& text)
{
    sayWhereKeysGo();
    return run({ "type", "--delay", "15", "--", text });
}

bool RealInput::windowPoint(Gtk::Widget& widget, double x, double y, std::string& window, int& windowX, int& windowY) const
{
    // The point in the surface of the widget's own native: the window, or a
    // popover or menu that has a surface of its own.
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    if (!native)
        return false;
    GdkSurface* surface = gtk_native_get_surface(native);
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return false;
    graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t placed;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &point, &placed))
        return false;
    // The surface may start before the native's content (client-side shadows).
    double surfaceX = 0;
    double surfaceY = 0;
    gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
    window = std::to_string(gdk_x11_surface_get_xid(surface));
    windowX = static_cast<int>(std::lround(placed.x + surfaceX));
    windowY = static_cast<int>(std::lround(placed.y + surfaceY));
    return true;
}

bool waitUntilResting(Gtk::Widget& widget, double timeoutSeconds)
{
    KeepAlive kept(widget);
    auto place = [&]() -> std::optional<std::array<int, 4>> {
        GtkNative* native = gtk_widget_get_native(widget.gobj());
        if (!native || !widget.is_drawable() || widget.get_width() <= 0 || widget.get_height() <= 0)
            return std::nullopt;
        graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
        graphene_point_t placed;
        if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native), &origin, &placed))
            return std::nullopt;
        return std::array<int, 4> { static_cast<int>(std::lround(placed.x)), static_cast<int>(std::lround(placed.y)), widget.get_width(),
            widget.get_height() };
    };
    std::optional<std::array<int, 4>> last;
    int still = 0;
    return runUntil(
        [&] {
            auto now = place();
            still = now && now == last ? still + 1 : 0;
            last = now;
            if (still >= 3)
                return true;
            runFor(0.05);
            return false;
        },
        timeoutSeconds);
}

bool waitForFrames(Gtk::Widget& widget, int count, double timeoutSeconds)
{
    return waitForFrames(widget.gobj(), count, timeoutSeconds);
}

bool waitForFrames(GtkWidget* widget, int count, double timeoutSeconds)
{
    // Held by its GObject: the C++ wrapper of a dialog's button goes with the
    // dialog that the input just closed.
    g_object_ref(widget);
    bool reached = false;
    if (gtk_widget_get_mapped(widget)) {
        // The tick callback asks the frame clock for frames while it lives,
        // so the frames come even when nothing else changes.
        int frames = 0;
        guint callback = gtk_widget_add_tick_callback(
            widget,
            [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
                ++*static_cast<int*>(data);
                return G_SOURCE_CONTINUE;
            },
            &frames, nullptr);
        // The first tick may belong to a frame already under way: one more.
        reached = runUntil([&] { return frames > count; }, timeoutSeconds);
        gtk_widget_remove_tick_callback(widget, callback);
    }
    g_object_unref(widget);
    return reached;
}

bool RealInput::waitUntilResting(Gtk::Widget& widget, double timeoutSeconds)
{
    return test::waitUntilResting(widget, timeoutSeconds);
}

bool RealInput::moveTo(Gtk::Widget& widget, double x, double y)
{
    int windowX = 0;
    int windowY = 0;
    std::string window;
    if (!windowPoint(widget, x, y, window, windowX, windowY))
        return false;
    return run({ "mousemove", "--window", window, std::to_string(windowX), std::to_string(windowY) });
}

bool RealInput::click(Gtk::Widget& widget, double x, double y, int button, const std::vector<std::string>& modifiers)
{
    // A widget that has just been shown (a menu, a tile that grows under the
    // pointer) may not be laid out yet, or still move, on a slow run: the
    // click waits until it stays put.
    KeepAlive kept(widget);
    bool rested = waitUntilResting(widget, 3);
    return press(widget, x, y, button, modifiers) && rested;
}

bool RealInput::press(Gtk::Widget& widget, double x, double y, int button, const std::vector<std::string>& modifiers)
{
    int windowX = 0;
    int windowY = 0;
    std::string window;
    if (!windowPoint(widget, x, y, window, windowX, windowY))
        return false;
    std::vector<std::string> arguments;
    for (const auto& modifier : modifiers)
        arguments.insert(arguments.end(), { "keydown", modifier });
    arguments.insert(arguments.end(), { "mousemove", "--window", window, std::to_string(windowX), std::to_string(windowY), "sleep", "0.05", "click",
                                          std::to_string(button) });
    for (const auto& modifier : modifiers)
        arguments.insert(arguments.end(), { "keyup", modifier });
    return run(arguments);
}

bool RealInput::clickCentre(Gtk::Widget& widget, int button, const std::vector<std::string>& modifiers)
{
    // The centre is read once the widget has its final size.
    KeepAlive kept(widget);
    bool rested = waitUntilResting(widget, 3);
    return press(widget, widget.get_width() / 2.0, widget.get_height() / 2.0, button, modifiers) && rested;
}

bool RealInput::drag(Gtk::Widget& from, double x, double y, Gtk::Widget& to, double toX, double toY, bool releaseAtEnd)
{
    int startX = 0;
    int startY = 0;
    int endX = 0;
    int endY = 0;
    std::string window;
    std::string endWindow;
    if (!windowPoint(from, x, y, window, startX, startY) || !windowPoint(to, toX, toY, endWindow, endX, endY) || window != endWindow)
        return false;
    if (!run({ "mousemove", "--window", window, std::to_string(startX), std::to_string(startY), "sleep", "0.05", "mousedown", "1" }))
        return false;
    // Small steps, each handled before the next, past the drag threshold.
    constexpr int steps = 12;
    for (int step = 1; step <= steps; ++step) {
        int stepX = startX + (endX - startX) * step / steps;
        int stepY = startY + (endY - startY) * step / steps;
        if (!run({ "mousemove", "--window", window, std::to_string(stepX), std::to_string(stepY) }))
            return false;
    }
    return !releaseAtEnd || release(1);
}

bool RealInput::release(int button)
{
    return run({ "mouseup", std::to_string(button) });
}

bool returnOnwards(RealInput& input, Gtk::Widget& primary)
{
    auto* root = primary.get_root();
    auto onStepButton = [&] {
        Gtk::Widget* focus = root ? root->get_focus() : nullptr;
        for (; focus; focus = focus->get_parent()) {
            if (GTK_IS_BUTTON(focus->gobj()))
                return focus != &primary && gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(focus->gobj())) != GTK_ACCESSIBLE_ROLE_RADIO;
        }
        return false;
    };
    if (onStepButton()) {
        for (int press = 0; press < 30 && !primary.has_focus(); ++press) {
            Gtk::Widget* before = root->get_focus();
            if (!input.key("Tab"))
                return false;
            if (!runUntil([&] { return root->get_focus() != before; }, 5))
                return false;
        }
        if (!primary.has_focus())
            return false;
    }
    return input.key("Return");
}

}
