/*
 * Shows a copy of the sidebar over the page when the pointer touches an edge strip, and puts it
 * away by polling. Motion events set m_peek, which drives m_slide from 0 to 1 or back; measuring,
 * allocation and drawing all read that value to size, place and fade the panel. Leaving the widget
 * only starts a delayed check, which repeats until no menu or dialog is open and the pointer is
 * out of reach. At most one check should be pending, so the handlers cancel the old one before
 * they open, close or reschedule.
 */
#include "shell/SidebarPeek.h"

#include "design/ChildRelease.h"
#include "browser/BrowserStore.h"
#include "design/Drawing.h"
#include "design/GlassBackground.h"
#include "shell/WindowSlots.h"
#include "storage/SettingsStore.h"

#include <gdkmm/seat.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/popover.h>
#include <gtkmm/window.h>

#include <cmath>

namespace vantrel {

// The strip is parented first, then the glass, then the sidebar, so that the sidebar lies over the
// other two when GTK looks for the widget under the pointer.
SidebarPeek::SidebarPeek(BrowserStore& store, SettingsStore& settings)
    : m_store(store)
    , m_settings(settings)
    , m_self(std::make_shared<SidebarPeek*>(this))
{
    add_css_class("vn-sidebar-peek");
    releaseChildrenOnDestroy(*this);
    set_vexpand(true);
    transientWindowOpen = [this] { return defaultTransientWindowOpen(); };
    pointerInPeekZone = [this] { return defaultPointerInPeekZone(); };

    m_strip.add_css_class("vn-peek-strip");
    auto stripMotion = Gtk::EventControllerMotion::create();
    stripMotion->signal_enter().connect([this](double, double) { stripEntered(); });
    m_strip.add_controller(stripMotion);
    m_strip.set_parent(*this);

    m_glass = Gtk::make_managed<GlassBackground>(settings);
    m_glass->set_parent(*this);
    if (WindowSlots::sidebar)
        m_sidebar = WindowSlots::sidebar(store, settings, true);
    // Without a sidebar from the slot an empty box stands in, so the other methods can use
    // m_sidebar without a null test.
    if (!m_sidebar)
        m_sidebar = Gtk::make_managed<Gtk::Box>();
    m_sidebar->set_parent(*this);
    auto panelMotion = Gtk::EventControllerMotion::create();
    panelMotion->signal_enter().connect([this](double, double) { sidebarEntered(); });
    panelMotion->signal_leave().connect([this] { sidebarLeft(); });
    // Attached to the whole widget, not to the sidebar alone, so moving from the strip onto the
    // panel doesn't count as leaving.
    add_controller(panelMotion);

    m_slide.changed().connect(sigc::mem_fun(*this, &SidebarPeek::queue_allocate));
    m_slide.changed().connect(sigc::mem_fun(*this, &SidebarPeek::queue_draw));
    m_settings.sidebarWidth.changed().connect(sigc::mem_fun(*this, &SidebarPeek::queue_resize));
    m_settings.sidebarOnRight.changed().connect(sigc::mem_fun(*this, &SidebarPeek::queue_resize));
}

// Clearing *m_self first makes a late check return early. The children were parented by hand, so
// they must be unparented before the members are destroyed.
SidebarPeek::~SidebarPeek()
{
    *m_self = nullptr;
    cancelHideTask();
    unparentChildren(*this);
}

bool SidebarPeek::trailing() const
{
    return m_settings.sidebarOnRight.get() && WindowSlots::shownLayout(m_settings.layout.get()) == LayoutMode::sidebar;
}

double SidebarPeek::panelWidth() const
{
    return m_settings.sidebarWidth.get();
}

// The cancelled work stays in m_hideTask, which is why hideTaskRunning() asks the work for its
// state and not only whether the optional is filled.
void SidebarPeek::cancelHideTask()
{
    if (m_hideTask)
        m_hideTask->cancel();
}

void SidebarPeek::stripEntered()
{
    cancelHideTask();
    setPeek(true, true);
}

void SidebarPeek::sidebarEntered()
{
    if (m_peek)
        cancelHideTask();
}

void SidebarPeek::sidebarLeft()
{
    if (!m_peek)
        return;
    cancelHideTask();
    scheduleCheck();
}

void SidebarPeek::scheduleCheck()
{
    // The check holds only a weak pointer, so pending work neither keeps the shared cell alive nor
    // touches a destroyed widget.
    std::weak_ptr<SidebarPeek*> self = m_self;
    m_hideTask = MainQueue::postAfter(checkInterval, [self] {
        auto peek = self.lock();
        if (!peek || !*peek)
            return;
        SidebarPeek& view = **peek;
        // Polling is needed because closing a menu may bring no new leave event. If the pointer
        // leaves at 0 s and a menu closes at 0.5 s, the check at 0.35 s waits and the one at 0.70
        // s hides.
        if (view.transientWindowOpen() || view.pointerInPeekZone()) {
            view.scheduleCheck();
            return;
        }
        view.setPeek(false, true);
    });
}

void SidebarPeek::reset()
{
    cancelHideTask();
    setPeek(false, false);
}

void SidebarPeek::setPeek(bool peek, bool animated)
{
    m_peek = peek;
    // The panel takes the pointer only while it is out.
    m_sidebar->set_can_target(peek);
    if (animated)
        m_slide.animateTo(peek ? 1 : 0, peek ? Spring { 0.38, 0.86 } : Spring { 0.4, 0.9 });
    else
        m_slide.setValue(peek ? 1 : 0);
    // The measured width depends on m_peek, so a new size is requested even before the slide has
    // moved.
    queue_resize();
}

bool SidebarPeek::defaultTransientWindowOpen() const
{
    // Another window of the program on screen (a dialog, a sheet)…
    auto* root = dynamic_cast<const Gtk::Window*>(get_root());
    for (auto* window : Gtk::Window::list_toplevels()) {
        if (window != root && window->get_visible() && window->get_transient_for() == root)
            return true;
    }
    // …or a menu or popover of this one, which holds the keyboard focus.
    if (!root)
        return false;
    auto* focus = const_cast<Gtk::Window*>(root)->get_focus();
    // Climbs from the focused widget to the window; a popover on the way means the focus is inside
    // it. With no focus the loop doesn't run and the answer is false.
    for (auto* widget = focus; widget; widget = widget->get_parent()) {
        if (dynamic_cast<Gtk::Popover*>(widget))
            return true;
    }
    return false;
}

// If the window, its surface or the pointer can't be reached, the answer is false, so that a
// failed query never holds the sidebar open.
bool SidebarPeek::defaultPointerInPeekZone() const
{
    auto* root = dynamic_cast<const Gtk::Window*>(get_root());
    if (!root)
        return false;
    auto surface = const_cast<Gtk::Window*>(root)->get_surface();
    auto display = surface ? surface->get_display() : Glib::RefPtr<Gdk::Display>();
    auto seat = display ? display->get_default_seat() : Glib::RefPtr<Gdk::Seat>();
    auto pointer = seat ? seat->get_pointer() : Glib::RefPtr<Gdk::Device>();
    if (!pointer)
        return false;
    double x = 0;
    double y = 0;
    Gdk::ModifierType mask {};
    if (!surface->get_device_position(pointer, x, y, mask))
        return false;
    double width = surface->get_width();
    // A pointer past the edge must be ruled out first: at x = -3 the distance would be -3, which
    // would pass the test below.
    if (x < 0 || y < 0 || x > width || y > surface->get_height())
        return false;
    double distance = m_settings.sidebarOnRight.get() ? width - x : x;
    // With a 240-wide panel the limit is 256. The panel ends at 8 + 240 = 248, which leaves 8
    // points of tolerance beyond it.
    return distance < panelWidth() + 16;
}

Gtk::SizeRequestMode SidebarPeek::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// m_slide is tested along with m_peek because m_peek turns false as the slide out begins, while
// the panel is still visible. A 240-wide sidebar asks for 248, the strip alone for 10.
void SidebarPeek::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // The strip alone at rest; the strip and the panel with its margin while
    // the sidebar is out.
    if (orientation == Gtk::Orientation::HORIZONTAL)
        minimum = natural = static_cast<int>(m_peek || m_slide.value() > 0.001 ? panelWidth() + margin : stripWidth);
    else
        minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void SidebarPeek::size_allocate_vfunc(int width, int height, int baseline)
{
    bool right = trailing();
    m_strip.size_allocate(Gtk::Allocation(right ? width - static_cast<int>(stripWidth) : 0, 0, static_cast<int>(stripWidth), height), baseline);
    // The panel slides in from its edge.
    double panel = panelWidth();
    // For a 240-wide panel the full travel is 248. On the left, x goes from -240, just outside,
    // through -116 at half way, to 8 when fully out.
    double offset = (1 - m_slide.value()) * (panel + margin);
    double x = right ? width - margin - panel + offset : margin - offset;
    Gtk::Allocation frame(static_cast<int>(std::lround(x)), static_cast<int>(margin), static_cast<int>(panel), std::max(0, height - 2 * static_cast<int>(margin)));
    m_glass->size_allocate(frame, baseline);
    m_sidebar->size_allocate(frame, baseline);
}

void SidebarPeek::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    double amount = m_slide.value();
    snapshot_child(m_strip, snapshotRef);
    if (amount <= 0.001)
        return;
    GtkSnapshot* snapshot = snapshotRef->gobj();
    auto allocation = m_glass->get_allocation();
    auto bounds = drawing::rect(allocation.get_x(), allocation.get_y(), allocation.get_width(), allocation.get_height());
    // A spring can overshoot its target, so the opacity is capped at 1.
    gtk_snapshot_push_opacity(snapshot, std::min(1.0, amount));
    drawing::shadow(snapshot, bounds, cornerRadius, Color { 0, 0, 0, 0.28 }, 30, trailing() ? -8 : 8, 0);
    GskRoundedRect clip = drawing::roundedRect(bounds, cornerRadius);
    // The clip covers the two children only. The shadow is drawn before it, as it would be cut off
    // inside, and the border after the first pop, still within the opacity group.
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    snapshot_child(*m_glass, snapshotRef);
    snapshot_child(*m_sidebar, snapshotRef);
    gtk_snapshot_pop(snapshot);
    drawing::strokeInside(snapshot, bounds, cornerRadius, 0.7, Color { 1, 1, 1, 0.18 });
    gtk_snapshot_pop(snapshot);
}

}
