#include "SettingsTestSupport.h"

#include "RealInput.h"

#include "design/Stylesheets.h"
#include "platform/FileSystem.h"
#include "settings/SettingsStylesheet.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/native.h>

namespace vantrel::test {

void ensureToolkit()
{
    static bool ready = [] {
        gtk_init();
        Gtk::init_gtkmm_internals();
        installStylesheets();
        installSettingsStylesheet();
        return true;
    }();
    (void)ready;
}

std::string SettingsWorld::preferencesFile()
{
    defaults.synchronize();
    return readFile(defaults.filePath()).value_or("");
}

ShownWidget::ShownWidget(Gtk::Widget& widget, int width, int height)
    : m_window(new Gtk::Window())
{
    m_window->add_css_class("vn-settings-window");
    m_window->add_css_class("vn-light");
    m_window->set_default_size(width, height);
    m_window->set_child(widget);
    m_window->present();
    EXPECT_TRUE(waitUntilDrawn(widget)) << "the shown widget was never drawn";
}

ShownWidget::~ShownWidget()
{
    m_window->unset_child();
    delete m_window;
    runFor(0.05);
}

bool waitUntilDrawn(Gtk::Widget& widget)
{
    // Then a few frames for the layout to settle.
    return runUntil([&] { return widget.get_mapped() && widget.get_width() > 0; }, 10) && waitForFrames(widget, 3);
}

Gtk::Widget* findLabel(Gtk::Widget& root, const std::string& text)
{
    for (auto* label : descendants<Gtk::Label>(root)) {
        if (std::string(label->get_text()) == text)
            return label;
    }
    return nullptr;
}

bool hasAccessibleName(Gtk::Widget& widget, const std::string& name)
{
    char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str());
    bool matches = mismatch == nullptr;
    g_free(mismatch);
    return matches;
}

namespace input {

namespace {

bool run(std::vector<std::string> command)
{
    std::vector<char*> argv;
    for (auto& part : command)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    gint status = 0;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status, &error);
    if (error)
        ADD_FAILURE() << "xdotool: " << error->message;
    g_clear_error(&error);
    return ran && status == 0;
}

// The X window of the surface that draws `widget`.
std::string windowOf(Gtk::Widget& widget)
{
    auto* native = widget.get_native();
    if (!native)
        return {};
    GdkSurface* surface = gtk_native_get_surface(native->gobj());
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return {};
    return std::to_string(gdk_x11_surface_get_xid(surface));
}

bool bringForward(Gtk::Widget& widget)
{
    std::string window = windowOf(widget);
    if (window.empty())
        return false;
    // Popovers are override-redirect windows: they are on top and take no
    // focus of their own.
    if (dynamic_cast<Gtk::Window*>(widget.get_native()))
        return run({ "xdotool", "windowraise", window, "windowfocus", "--sync", window });
    return true;
}

// Counts the events of one kind (button releases, key presses) that reach a
// surface, so that a call returns once the toolkit has taken in what it sent
// rather than after a guessed time: on a busy machine, or in the sanitized
// build, the events can take much longer than usual to come back.
class Arrivals {
public:
    Arrivals(Gtk::Widget* native, GdkEventType type)
        : m_type(type)
    {
        if (!native)
            return;
        m_native = native->gobj();
        m_controller = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(m_controller, GTK_PHASE_CAPTURE);
        g_signal_connect(m_controller, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) -> gboolean {
            auto* self = static_cast<Arrivals*>(data);
            if (gdk_event_get_event_type(event) == self->m_type)
                ++self->m_count;
            return FALSE;
        }), this);
        gtk_widget_add_controller(m_native, m_controller);
        g_object_add_weak_pointer(G_OBJECT(m_controller), reinterpret_cast<gpointer*>(&m_controller));
    }
    ~Arrivals()
    {
        if (m_controller) {
            g_object_remove_weak_pointer(G_OBJECT(m_controller), reinterpret_cast<gpointer*>(&m_controller));
            g_signal_handlers_disconnect_by_data(m_controller, this);
            gtk_widget_remove_controller(m_native, m_controller);
        }
    }
    Arrivals(const Arrivals&) = delete;
    Arrivals& operator=(const Arrivals&) = delete;

    // Waits until `count` events came in, or the surface went away (a
    // limit, never a pause).
    void await(int count) const
    {
        if (m_controller) {
            EXPECT_TRUE(runUntil([&] { return m_count >= count || !m_controller || !gtk_widget_get_mapped(m_native); }, 10)) << "the events never came";
        }
    }

private:
    GdkEventType m_type;
    GtkWidget* m_native { nullptr };
    GtkEventController* m_controller { nullptr };
    int m_count { 0 };
};

// The toplevel that takes the keys sent to the window of `widget`.
Gtk::Widget* keyTarget(Gtk::Widget& widget)
{
    return dynamic_cast<Gtk::Widget*>(widget.get_root());
}

// Once the events are in: lets the main loop run what they queued, then
// waits for a frame of the widget's window drawn after it (a row that grew,
// a popover that opened), so what follows reads a finished layout however
// long a busy machine takes. A widget the input took away (a dialog's
// button) has no frames to wait for, and may have lost its C++ wrapper with
// the dialog that owned it: only its GObject, kept by the caller, is read.
// False when a widget still shown drew no frame in time.
bool settleAfterInput(GtkWidget* widget)
{
    for (int turn = 0; turn < 100 && g_main_context_pending(nullptr); ++turn)
        g_main_context_iteration(nullptr, FALSE);
    return !gtk_widget_get_mapped(widget) || waitForFrames(widget, 1) || !gtk_widget_get_mapped(widget);
}

}

bool click(Gtk::Widget& widget, int button, int count)
{
    // Its centre once it has its size: a dialog's fields are laid out a
    // frame after it shows, much later on a slow run.
    KeepAlive kept(widget);
    GtkWidget* raw = widget.gobj();
    bool rested = waitUntilResting(widget, 3);
    auto* native = widget.get_native();
    std::string window = windowOf(widget);
    if (!native || window.empty())
        return false;
    graphene_point_t centre = GRAPHENE_POINT_INIT(static_cast<float>(widget.get_width() / 2.0), static_cast<float>(widget.get_height() / 2.0));
    graphene_point_t placed;
    if (!gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(native->gobj()), &centre, &placed))
        return false;
    // The native widget sits inside its surface by the width of its shadow.
    double offsetX = 0;
    double offsetY = 0;
    gtk_native_get_surface_transform(native->gobj(), &offsetX, &offsetY);
    std::string x = std::to_string(static_cast<int>(placed.x + offsetX));
    std::string y = std::to_string(static_cast<int>(placed.y + offsetY));
    if (!bringForward(widget))
        return false;
    Arrivals releases(dynamic_cast<Gtk::Widget*>(native), GDK_BUTTON_RELEASE);
    // No "--sync": it waits for a motion that never comes when the pointer is
    // already there.
    bool sent = run({ "xdotool", "mousemove", "--window", window, x, y, "sleep", "0.05", "click", "--repeat", std::to_string(count), "--delay",
        "40", std::to_string(button) });
    if (sent)
        releases.await(count);
    bool settled = settleAfterInput(raw);
    return sent && settled && rested;
}

bool key(Gtk::Widget& widget, const std::string& keys)
{
    KeepAlive kept(widget);
    GtkWidget* raw = widget.gobj();
    if (!bringForward(widget))
        return false;
    Arrivals presses(keyTarget(widget), GDK_KEY_PRESS);
    bool sent = run({ "xdotool", "key", "--clearmodifiers", keys });
    // One press per key named ("ctrl+a Return": three).
    int named = 1;
    for (char character : keys)
        named += character == '+' || character == ' ';
    if (sent)
        presses.await(named);
    bool settled = settleAfterInput(raw);
    return sent && settled;
}

bool type(Gtk::Widget& widget, const std::string& text)
{
    KeepAlive kept(widget);
    GtkWidget* raw = widget.gobj();
    if (!bringForward(widget))
        return false;
    Arrivals presses(keyTarget(widget), GDK_KEY_PRESS);
    bool sent = run({ "xdotool", "type", "--delay", "20", text });
    if (sent)
        presses.await(static_cast<int>(g_utf8_strlen(text.c_str(), -1)));
    bool settled = settleAfterInput(raw);
    return sent && settled;
}

bool focusWindow(Gtk::Widget& widget)
{
    bool sent = bringForward(widget);
    // The X server gave the window the focus; the toolkit takes it in when
    // it reads the focus event.
    if (auto* window = dynamic_cast<Gtk::Window*>(widget.get_native()); sent && window) {
        EXPECT_TRUE(runUntil([&] { return window->is_active(); }, 5)) << "the window never took the keyboard";
    }
    return sent;
}

}

}
