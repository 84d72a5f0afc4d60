#include "onboarding/IntroStage.h"

#include "design/AnimatedValue.h"
#include "design/Stylesheets.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <gdk/x11/gdkx.h>
#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gdkmm/surface.h>
#include <glibmm/main.h>
#include <gtkmm/native.h>

#include <X11/Xlib.h>

namespace vantrel {

namespace {

constexpr const char* stageClass = "vn-intro-stage";
constexpr const char* hiddenClass = "vn-intro-hidden";

// The window's own buttons: those of the browser's strip and of the
// screens shown instead of it.
void forEachWindowButtons(Gtk::Widget& root, const std::function<void(Gtk::Widget&)>& visit)
{
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
        if (child->has_css_class("vn-window-buttons"))
            visit(*child);
        else
            forEachWindowButtons(*child, visit);
    }
}

Window xid(Gtk::Widget& widget)
{
    auto* native = widget.get_native();
    if (!native)
        return 0;
    GdkSurface* surface = gtk_native_get_surface(native->gobj());
    if (!surface || !GDK_IS_X11_SURFACE(surface))
        return 0;
    return gdk_x11_surface_get_xid(surface);
}

}

struct IntroStage::Dimmer {
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<AnimatedValue> alpha;
};

IntroStage& IntroStage::shared()
{
    static IntroStage* stage = new IntroStage(SettingsStore::shared());
    return *stage;
}

IntroStage::IntroStage(SettingsStore& settings)
    : m_settings(settings)
{
}

IntroStage::~IntroStage()
{
    m_windowGone.disconnect();
}

Gtk::Window* IntroStage::dimmer() const
{
    return m_dimmer ? m_dimmer->window.get() : nullptr;
}

void IntroStage::begin(Gtk::Window& window)
{
    if (m_dimmer)
        return;
    installAreaStylesheet("onboarding.css");
    // Another window staged before (without a dark window) gets its own
    // look back first.
    if (m_window && m_window != &window)
        restoreWindow();
    m_windowGone.disconnect();
    m_window = &window;
    m_windowGone = window.signal_destroy().connect([this] { m_window = nullptr; });
    window.add_css_class(stageClass);
    forEachWindowButtons(window, [](Gtk::Widget& buttons) {
        if (buttons.get_visible()) {
            buttons.add_css_class(hiddenClass);
            buttons.set_visible(false);
        }
    });
    if (m_settings.reduceMotion.get())
        return;
    m_dimmer = makeDimmer(window);
}

std::unique_ptr<IntroStage::Dimmer> IntroStage::makeDimmer(Gtk::Window& window)
{
    auto display = window.get_display();
    if (!display || !GDK_IS_X11_DISPLAY(display->gobj()))
        return nullptr;
    // The window's monitor, else the first one; none, no dark window.
    Glib::RefPtr<Gdk::Monitor> monitor;
    if (auto* native = window.get_native(); native && window.get_realized()) {
        if (GdkSurface* surface = gtk_native_get_surface(native->gobj()))
            if (GdkMonitor* found = gdk_display_get_monitor_at_surface(display->gobj(), surface))
                monitor = Glib::wrap(found, true);
    }
    if (!monitor) {
        auto monitors = display->get_monitors();
        if (monitors && monitors->get_n_items() > 0)
            monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
    }
    if (!monitor)
        return nullptr;
    Gdk::Rectangle frame;
    monitor->get_geometry(frame);
    if (frame.get_width() <= 0 || frame.get_height() <= 0)
        return nullptr;

    auto dimmer = std::make_unique<Dimmer>();
    dimmer->window = std::make_unique<Gtk::Window>();
    Gtk::Window& dark = *dimmer->window;
    dark.add_css_class("vn-intro-dimmer");
    dark.set_decorated(false);
    dark.set_resizable(false);
    dark.set_focusable(false);
    dark.set_can_focus(false);
    // A screen reader lists every top level: the dark backdrop says what it is.
    dark.set_title(L("Fond de l'introduction"));
    dark.set_default_size(frame.get_width(), frame.get_height());
    dark.set_opacity(0);
    gtk_widget_realize(GTK_WIDGET(dark.gobj()));
    if (auto* native = dark.get_native()) {
        GdkSurface* surface = gtk_native_get_surface(native->gobj());
        // Clicks pass through to whatever lies beneath.
        cairo_region_t* nothing = cairo_region_create();
        gdk_surface_set_input_region(surface, nothing);
        cairo_region_destroy(nothing);
        if (GDK_IS_X11_SURFACE(surface)) {
            gdk_x11_surface_set_skip_taskbar_hint(surface, TRUE);
            gdk_x11_surface_set_skip_pager_hint(surface, TRUE);
            // A user time of 0 asks the window manager not to give it the
            // keyboard when it shows: the onboarding keeps it.
            gdk_x11_surface_set_user_time(surface, 0);
        }
    }
    dark.set_visible(true);
    Window darkID = xid(dark);
    Window mainID = xid(window);
    if (darkID && mainID) {
        Display* xdisplay = gdk_x11_display_get_xdisplay(display->gobj());
        XMoveResizeWindow(xdisplay, darkID, frame.get_x(), frame.get_y(), frame.get_width(), frame.get_height());
        // Directly beneath the onboarding window.
        XWindowChanges changes {};
        changes.sibling = mainID;
        changes.stack_mode = Below;
        XConfigureWindow(xdisplay, darkID, CWSibling | CWStackMode, &changes);
        XFlush(xdisplay);
    }
    dimmer->alpha = std::make_unique<AnimatedValue>(dark, 0);
    dimmer->alpha->changed().connect([&dark, alpha = dimmer->alpha.get()] { dark.set_opacity(alpha->value()); });
    dimmer->alpha->animateTo(dimmedOpacity, TimedCurve { fadeInSeconds, CubicBezier::easeInOut() });
    return dimmer;
}

void IntroStage::restoreWindow()
{
    if (m_window) {
        Gtk::Window& window = *m_window;
        window.remove_css_class(stageClass);
        forEachWindowButtons(window, [](Gtk::Widget& buttons) {
            if (buttons.has_css_class(hiddenClass)) {
                buttons.remove_css_class(hiddenClass);
                buttons.set_visible(true);
            }
        });
    }
    m_windowGone.disconnect();
    m_window = nullptr;
}

void IntroStage::end()
{
    restoreWindow();
    if (m_dimmer)
        fadeOut(std::move(m_dimmer));
    m_dimmer.reset();
}

void IntroStage::fadeOut(std::unique_ptr<Dimmer> dimmer)
{
    Dimmer* leaving = dimmer.get();
    m_leaving.push_back(std::move(dimmer));
    // Once only: the second call must not take another dimmer that came to
    // live at the same address.
    auto gone = std::make_shared<bool>(false);
    auto letGo = [this, leaving, gone, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.expired() || std::exchange(*gone, true))
            return;
        for (auto it = m_leaving.begin(); it != m_leaving.end(); ++it) {
            if (it->get() == leaving) {
                (*it)->window->set_visible(false);
                m_leaving.erase(it);
                return;
            }
        }
    };
    auto done = [leaving, letGo] {
        if (leaving->alpha->isAnimating() && leaving->alpha->value() > 0)
            return;
        // Let go once the fade is over; not from inside the animation's own
        // signal.
        Glib::signal_idle().connect_once(letGo);
    };
    leaving->alpha->changed().connect(done);
    // A window the display gives no more frames (as the program closes, or
    // under a busy compositor) would hold its fade, and the window, forever:
    // it goes a moment after the fade should have ended, faded or not.
    Glib::signal_timeout().connect_once(letGo, static_cast<unsigned>((fadeOutSeconds + 1) * 1000));
    leaving->alpha->animateTo(0, TimedCurve { fadeOutSeconds, CubicBezier::easeInOut() });
    if (!leaving->alpha->isAnimating())
        done();
}

IntroStageHost::IntroStageHost(IntroStage& stage)
    : m_stage(stage)
{
    set_can_target(false);
    set_focusable(false);
    // Once the view is in its window, before the next frame: an ordinary
    // idle waits behind the film's frames, which on a busy machine follow
    // each other without a pause, and the window buttons would stay shown.
    signal_map().connect([this] {
        m_pending.disconnect();
        m_pending = Glib::signal_idle().connect([this] {
            if (auto* window = dynamic_cast<Gtk::Window*>(get_root()); window && get_mapped())
                m_stage.begin(*window);
            return false;
        }, Glib::PRIORITY_HIGH_IDLE);
    });
    signal_unmap().connect([this] {
        m_pending.disconnect();
        m_stage.end();
    });
}

IntroStageHost::~IntroStageHost()
{
    m_pending.disconnect();
}

}
