#include "extensions/ExtensionPopup.h"

#include "design/Accessibility.h"
#include "browser/BrowserStore.h"
#include "browser/BrowserTab.h"
#include "extensions/ExtensionRuntime.h"
#include "platform/MainQueue.h"
#include "web/PageFocus.h"

#include <gtkmm/application.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/popover.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
// Last: Xlib's macros would change the names of the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XI2.h>
#endif

namespace vantrel {

namespace {

constexpr const char* measureScript = "(() => { const root = document.documentElement; const body = document.body;"
                                      " const width = Math.max(root ? root.scrollWidth : 0, body ? body.scrollWidth : 0);"
                                      " const height = Math.max(root ? root.scrollHeight : 0, body ? body.scrollHeight : 0);"
                                      " return [Math.ceil(width), Math.ceil(height)]; })()";

#ifdef GDK_WINDOWING_X11
// Whether the X server's keyboard focus lies on a window that is neither
// `window` nor one around it (the root window or a frame, which leave the
// keys to the window under the pointer) nor one inside it. While a popover
// holds the keyboard, the toolkit keeps the window active whatever the
// window manager does with the focus, so the server is asked.
bool focusElsewhere(Gtk::Window& window)
{
    GdkSurface* surface = window.get_surface() ? window.get_surface()->gobj() : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return false;
    GdkDisplay* display = gdk_surface_get_display(surface);
    Display* xDisplay = gdk_x11_display_get_xdisplay(display);
    ::Window own = gdk_x11_surface_get_xid(surface);
    gdk_x11_display_error_trap_push(display);
    auto parentOf = [&](::Window child) -> ::Window {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(xDisplay, child, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        return parent;
    };
    auto within = [&](::Window inner, ::Window outer) {
        for (::Window current = inner; current; current = parentOf(current)) {
            if (current == outer)
                return true;
        }
        return false;
    };
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(xDisplay, &focus, &revert);
    bool elsewhere = focus != None && focus != PointerRoot && !within(own, focus) && !within(focus, own);
    // A window gone meanwhile answers with an error: nothing is concluded.
    bool failed = gdk_x11_display_error_trap_pop(display) != 0;
    return elsewhere && !failed;
}

// Whether an X event moves the keyboard focus, in the core protocol or the
// input extension (`inputOpcode`, the extension's number).
bool movesFocus(const XEvent& event, int inputOpcode)
{
    if (event.type == FocusIn || event.type == FocusOut)
        return true;
    if (event.type != GenericEvent || inputOpcode < 0 || event.xcookie.extension != inputOpcode)
        return false;
    return event.xcookie.evtype == XI_FocusIn || event.xcookie.evtype == XI_FocusOut;
}
#endif

}

Gdk::Rectangle ExtensionPopup::anchorAt(double x, double y)
{
    return Gdk::Rectangle(static_cast<int>(std::lround(x)) - 4, static_cast<int>(std::lround(y)) - 4, 8, 8);
}

std::pair<int, int> ExtensionPopup::fittedSize(double width, double height)
{
    auto bound = [](double value, int maximum) {
        if (!std::isfinite(value))
            return minimumSide;
        return std::clamp(static_cast<int>(std::ceil(value)), minimumSide, maximum);
    };
    return { bound(width, maximumWidth), bound(height, maximumHeight) };
}

ExtensionPopup::ExtensionPopup(ExtensionRuntime& runtime, std::string extensionID, WebKitWebView* view, Gtk::Widget& content, const Gdk::Rectangle& anchor)
    : m_runtime(runtime)
    , m_extensionID(std::move(extensionID))
    , m_view(view)
    , m_anchor(anchor)
{
    if (g_object_is_floating(m_view))
        g_object_ref_sink(m_view);
    gtk_widget_set_size_request(GTK_WIDGET(m_view), minimumSide, minimumSide);

    m_popover = new Gtk::Popover();
    m_popover->add_css_class("vn-extension-popup");
    m_popover->set_autohide(true);
    m_popover->set_has_arrow(true);
    m_popover->set_position(Gtk::PositionType::BOTTOM);
    setAccessibleName(*m_popover, "Fenêtre de l'extension");
    gtk_popover_set_child(m_popover->gobj(), GTK_WIDGET(m_view));
    m_popover->set_parent(content);
    m_popover->set_pointing_to(anchor);
    m_popover->signal_closed().connect([this] { closed(); });
    // Its window closed: the popup goes with it (a popover stays "visible"
    // while its parent is unmapped, and would otherwise hold the next click
    // on the button to close it). A parent destroyed lets go of it first.
    m_contentUnmapped = content.signal_unmap().connect([this] { dismiss(); });
    m_contentDestroyed = content.signal_destroy().connect([this] {
        closed();
        if (std::exchange(m_parented, false))
            m_popover->unparent();
    });
    // Alt+Tab, which the popover's grab keeps from the window manager on
    // X11, closes the popup rather than moving through its page: the grab
    // goes with it, and the next Tab reaches the window manager.
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect([this](guint keyval, guint, Gdk::ModifierType state) {
        bool tab = keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab;
        if (!tab || (state & Gdk::ModifierType::ALT_MASK) != Gdk::ModifierType::ALT_MASK)
            return false;
        dismiss();
        return true;
    }, false);
    m_popover->add_controller(keys);
    // The keyboard goes back where it was once the popup has gone.
    GtkRoot* root = gtk_widget_get_root(content.gobj());
    g_weak_ref_init(&m_focusBefore, root ? gtk_root_get_focus(root) : nullptr);
    // The popup closes when it loses the focus, as a browser's popup does:
    // a click elsewhere closes the popover (autohide), a tab selected (one
    // the popup opened, for one) takes the keyboard from it, and so does a
    // new window of the program (one the popup opened, a question it asked)
    // or its window becoming inactive (another application in front). A
    // focus controller inside the popover is not used: a display without a
    // window manager sends it focus changes at random.
    m_selection = m_runtime.browser().selectedID.changed().connect([this] {
        m_tabSelected = true;
        dismiss();
    });
    if (auto* window = dynamic_cast<Gtk::Window*>(content.get_root())) {
        m_windowActive = window->property_is_active().signal_changed().connect([this, window] {
            if (!window->is_active())
                checkWindowActiveLater();
        });
        if (auto application = window->get_application())
            m_windowAdded = application->signal_window_added().connect([this](Gtk::Window*) { dismiss(); });
        watchKeyboardFocus(*window);
    }

    g_signal_connect(m_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED)
            static_cast<ExtensionPopup*>(data)->fitToDocument();
    }),
        this);
    // window.close() in the popup's page.
    g_signal_connect(m_view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
        static_cast<ExtensionPopup*>(data)->dismiss();
    }),
        this);
    m_popover->popup();
}

ExtensionPopup::~ExtensionPopup()
{
    m_selection.disconnect();
    m_windowActive.disconnect();
    m_windowAdded.disconnect();
    m_contentUnmapped.disconnect();
    m_contentDestroyed.disconnect();
    if (m_focusWatch)
        g_signal_handler_disconnect(m_focusDisplay, m_focusWatch);
    if (m_focusDisplay)
        g_object_unref(m_focusDisplay);
    if (m_activeCheck)
        g_source_remove(m_activeCheck);
    g_signal_handlers_disconnect_by_data(m_view, this);
    giveBackFocus();
    m_closing = true;
    if (m_parented)
        m_popover->unparent();
    delete m_popover;
    g_weak_ref_clear(&m_focusBefore);
    webkit_web_view_stop_loading(m_view);
    g_object_unref(m_view);
}

void ExtensionPopup::load(const std::string& address)
{
    webkit_web_view_load_uri(m_view, address.c_str());
}

void ExtensionPopup::dismiss()
{
    if (m_closing)
        return;
    if (m_popover->get_visible())
        m_popover->popdown();
    else
        closed();
}

void ExtensionPopup::checkWindowActiveLater()
{
    // Showing the popover takes the keyboard (its grab), and the window
    // reports itself inactive and active again within the same events:
    // only a window still inactive once they are handled lost the focus.
    if (m_activeCheck || m_closing)
        return;
    m_activeCheck = g_idle_add_full(G_PRIORITY_LOW, [](gpointer data) -> gboolean {
        auto* popup = static_cast<ExtensionPopup*>(data);
        popup->m_activeCheck = 0;
        // The window is looked up again: it may have gone meanwhile.
        auto* content = popup->m_popover->get_parent();
        auto* window = content ? dynamic_cast<Gtk::Window*>(content->get_root()) : nullptr;
        if (!window || !window->is_active())
            popup->dismiss();
#ifdef GDK_WINDOWING_X11
        else if (focusElsewhere(*window))
            popup->dismiss();
#endif
        return G_SOURCE_REMOVE;
    }, this, nullptr);
}

void ExtensionPopup::watchKeyboardFocus(Gtk::Window& window)
{
#ifdef GDK_WINDOWING_X11
    // The popover's grab holds the keyboard on X11: when the window manager
    // gives the focus to another window meanwhile (a taskbar, a pager, a
    // window of its own), the server tells the window so, but the toolkit
    // ignores focus changes during a grab and the window stays active. The
    // focus changes are read as they come, and the server says where the
    // focus went.
    GdkDisplay* display = window.get_display() ? window.get_display()->gobj() : nullptr;
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return;
    int opcode = -1, firstEvent = 0, firstError = 0;
    if (!XQueryExtension(gdk_x11_display_get_xdisplay(display), "XInputExtension", &opcode, &firstEvent, &firstError))
        opcode = -1;
    m_inputOpcode = opcode;
    m_focusDisplay = G_OBJECT(g_object_ref(display));
    m_focusWatch = g_signal_connect(display, "xevent", G_CALLBACK(+[](GdkDisplay*, gpointer event, gpointer data) -> gboolean {
        auto* popup = static_cast<ExtensionPopup*>(data);
        if (event && movesFocus(*static_cast<const XEvent*>(event), popup->m_inputOpcode))
            popup->checkWindowActiveLater();
        // Every event goes on to the toolkit.
        return FALSE;
    }),
        this);
#else
    (void)window;
#endif
}

void ExtensionPopup::giveBackFocus()
{
    // The popover holds its window's focus while it is open, and the toolkit
    // leaves it on the popup's page once the popover is hidden; taking the
    // popover out of the window then passes it to the window's first
    // focusable widget, its close button, so that a Return would close the
    // window. The focus goes back to the widget that had it before the popup
    // opened while that is still shown; after a tab was selected, to that
    // tab's page once it shows.
    GtkWidget* popover = GTK_WIDGET(m_popover->gobj());
    GtkRoot* root = gtk_widget_get_root(popover);
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    if (!focus || (focus != popover && !gtk_widget_is_ancestor(focus, popover)))
        return;
    // A tab selected (one the popup opened, for one) takes the keyboard
    // once its page is shown: what had it before belongs to the tab that
    // goes out of sight.
    auto* previous = m_tabSelected ? nullptr : static_cast<GtkWidget*>(g_weak_ref_get(&m_focusBefore));
    bool restored = previous && gtk_widget_get_root(previous) == root && gtk_widget_is_drawable(previous) && gtk_widget_grab_focus(previous);
    if (previous)
        g_object_unref(previous);
    if (restored)
        return;
    gtk_root_set_focus(root, nullptr);
    if (m_tabSelected) {
        // After the window has shown the tab.
        BrowserStore* browser = &m_runtime.browser();
        GWeakRef* window = g_new0(GWeakRef, 1);
        g_weak_ref_init(window, root);
        MainQueue::post([browser, window] {
            auto* root = static_cast<GtkRoot*>(g_weak_ref_get(window));
            g_weak_ref_clear(window);
            g_free(window);
            if (!root)
                return;
            focusPageInFront(*browser, root);
            g_object_unref(root);
        });
    }
}

void ExtensionPopup::closed()
{
    if (m_closing)
        return;
    giveBackFocus();
    m_closing = true;
    // Released outside the popover's own signal.
    std::weak_ptr<ExtensionRuntime*> alive = m_runtime.m_alive;
    MainQueue::post([alive, this] {
        auto runtime = alive.lock();
        if (!runtime || (*runtime)->m_popup != this)
            return;
        (*runtime)->m_popup = nullptr;
        (*runtime)->viewGone(m_view);
        delete this;
    });
}

void ExtensionPopup::fitToDocument()
{
    struct Measure {
        std::weak_ptr<ExtensionRuntime*> alive;
        ExtensionPopup* popup;
    };
    webkit_web_view_evaluate_javascript(m_view, measureScript, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Measure> measure(static_cast<Measure*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
            g_clear_error(&error);
            if (!value)
                return;
            double width = 0, height = 0;
            if (jsc_value_is_array(value)) {
                JSCValue* first = jsc_value_object_get_property_at_index(value, 0);
                JSCValue* second = jsc_value_object_get_property_at_index(value, 1);
                width = jsc_value_to_double(first);
                height = jsc_value_to_double(second);
                g_object_unref(first);
                g_object_unref(second);
            }
            g_object_unref(value);
            auto runtime = measure->alive.lock();
            if (!runtime || (*runtime)->m_popup != measure->popup || measure->popup->m_view != WEBKIT_WEB_VIEW(source))
                return;
            auto [fittedWidth, fittedHeight] = fittedSize(width, height);
            gtk_widget_set_size_request(GTK_WIDGET(source), fittedWidth, fittedHeight);
        },
        new Measure { m_runtime.m_alive, this });
}

}
