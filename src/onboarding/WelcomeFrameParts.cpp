/*
 * Three widgets that frame the welcome's content. ScaledCardHost lays a card out at a fixed size
 * and fits it to the window with a transform, EntranceBin swaps one child for another with an
 * animated entrance, and ProgressDots paints the step indicator. The first two are driven by an
 * animated value: its change signal queues the redraw, and the drawing code reads the value back.
 * Both must also unparent their child exactly once, whether GTK disposes the widget first or the
 * C++ destructor runs first.
 */
#include "onboarding/WelcomeFrameParts.h"

#include "design/Accessibility.h"
#include "design/Drawing.h"
#include "design/VnPalette.h"
#include "onboarding/SnapshotTranslate.h"
#include "platform/Localize.h"
#include "storage/SettingsStore.h"

#include <gtkmm/snapshot.h>

#include <algorithm>

namespace vantrel {

namespace {

constexpr Spring entranceSpring { 0.5, 0.86 };
constexpr double growFrom = 0.96;

}

ScaledCardHost::ScaledCardHost(Gtk::Widget& card)
    : m_card(card)
{
    m_card.set_parent(*this);
    // A managed widget loses its GTK object before its C++ destructor runs:
    // the child is let go when the object is disposed.
    m_destroyConnection = signal_destroy().connect([this] { releaseCard(); });
    set_hexpand(true);
    set_vexpand(true);
    // The scale lives in the card's allocation and the opacity in the snapshot, so a new value
    // needs both a new allocation and a redraw.
    m_appear.changed().connect([this] {
        queue_allocate();
        queue_draw();
    });
}

ScaledCardHost::~ScaledCardHost()
{
    // Disconnected first, so that tearing down the base class cannot call releaseCard on a partly
    // destroyed object. A null gobj() means disposal has already happened.
    m_destroyConnection.disconnect();
    if (gobj())
        releaseCard();
}

void ScaledCardHost::releaseCard()
{
    // The card is held by reference and cannot be nulled, so this flag is what keeps a second call
    // from unparenting it again.
    if (!m_released) {
        m_released = true;
        m_card.unparent();
    }
}

double ScaledCardHost::scaleFor(double width, double height)
{
    // The tighter side decides and the card is never enlarged: 735 × 620 gives min(0.75, 1, 1) =
    // 0.75, while 1960 × 1240 stays at 1.
    return std::min({ width / 980, height / 620, 1.0 });
}

double ScaledCardHost::currentScale() const
{
    // The upper bound lies above 1 so that a spring's overshoot shows as a slight extra growth; at
    // exactly 1 the result is the plain fitting scale.
    double appear = std::clamp(m_appear.value(), 0.0, 1.2);
    return scaleFor(get_width(), get_height()) * (startScale + (1 - startScale) * appear);
}

Gtk::SizeRequestMode ScaledCardHost::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void ScaledCardHost::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // The card shrinks with the window: it asks for no room of its own.
    int childMinimum = 0;
    int childNatural = 0;
    int ignored = -1;
    // The result is discarded: GTK warns when a child is allocated without having been measured.
    m_card.measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
    minimum = 0;
    natural = static_cast<int>(orientation == Gtk::Orientation::HORIZONTAL ? cardWidth : cardHeight);
    minimumBaseline = -1;
    naturalBaseline = -1;
}

void ScaledCardHost::size_allocate_vfunc(int width, int height, int)
{
    double scale = currentScale();
    // Centres the scaled card. The translation comes before the scale, so it is expressed in the
    // host's own units. The card itself is allocated at its full size, which keeps its layout the
    // same at any window size.
    graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>((width - cardWidth * scale) / 2), static_cast<float>((height - cardHeight * scale) / 2));
    auto* transform = gsk_transform_translate(nullptr, &origin);
    transform = gsk_transform_scale(transform, static_cast<float>(scale), static_cast<float>(scale));
    // The transform's ownership passes to the allocation.
    gtk_widget_allocate(m_card.gobj(), static_cast<int>(cardWidth), static_cast<int>(cardHeight), -1, transform);
}

void ScaledCardHost::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    // Unlike the scale, opacity stops at 1 during an overshoot.
    double opacity = std::clamp(m_appear.value(), 0.0, 1.0);
    if (opacity <= 0)
        return;
    gtk_snapshot_push_opacity(snapshot->gobj(), opacity);
    snapshot_child(m_card, snapshot);
    gtk_snapshot_pop(snapshot->gobj());
}

EntranceBin::EntranceBin()
{
    m_progress.changed().connect([this] {
        // The picture of the old child is needed only until the entrance settles. The reset to 0
        // in enter() does not pass this test, so a picture just taken survives it.
        if (!m_progress.isAnimating() && m_progress.value() >= 1)
            dropLeaving();
        queue_draw();
    });
    m_destroyConnection = signal_destroy().connect([this] { releaseChild(); });
}

void EntranceBin::dropLeaving()
{
    if (m_leaving)
        gsk_render_node_unref(m_leaving);
    m_leaving = nullptr;
}

EntranceBin::~EntranceBin()
{
    // The render node is this object's own reference, not the GTK object's, so it is released
    // whether or not gobj() is still there.
    dropLeaving();
    m_destroyConnection.disconnect();
    if (gobj())
        releaseChild();
}

void EntranceBin::releaseChild()
{
    if (m_child)
        m_child->unparent();
    m_child = nullptr;
}

// Replaces the child and restarts the entrance; a null child only lets the old one fade out. The
// picture must be taken before releaseChild, while the old child still has its parent and
// allocation. At most one picture is kept, so entering again midway drops the earlier one.
void EntranceBin::enter(Gtk::Widget* child, Entrance entrance, double offset)
{
    dropLeaving();
    if (m_child && m_child->get_mapped() && m_child->get_width() > 0 && m_child->get_height() > 0) {
        // A still picture of the child as it is drawn now, in place.
        GtkSnapshot* picture = gtk_snapshot_new();
        gtk_widget_snapshot_child(gobj(), m_child->gobj(), picture);
        m_leaving = gtk_snapshot_free_to_node(picture);
    }
    releaseChild();
    m_child = child;
    m_entrance = entrance;
    m_offset = offset;
    if (m_child)
        m_child->set_parent(*this);
    m_progress.setValue(0);
    m_progress.animateTo(1, entranceSpring);
    // The new child may ask for a different size from the old one.
    queue_resize();
}

Gtk::SizeRequestMode EntranceBin::get_request_mode_vfunc() const
{
    return m_child ? m_child->get_request_mode() : Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void EntranceBin::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (m_child && m_child->get_visible())
        m_child->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void EntranceBin::size_allocate_vfunc(int width, int height, int baseline)
{
    if (m_child && m_child->get_visible())
        m_child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

void EntranceBin::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double progress = m_progress.value();
    auto* s = snapshot->gobj();
    // The picture is drawn first, beneath the new child. With a slide offset of 40 and progress
    // 0.25, it sits at -10 with opacity 0.75 while the new child is at 30 with opacity 0.25.
    if (m_leaving && progress < 1) {
        gtk_snapshot_save(s);
        if (m_entrance == Entrance::slide)
            translate(s, -m_offset * std::clamp(progress, 0.0, 1.0), 0);
        gtk_snapshot_push_opacity(s, 1 - std::clamp(progress, 0.0, 1.0));
        gtk_snapshot_append_node(s, m_leaving);
        gtk_snapshot_pop(s);
        gtk_snapshot_restore(s);
    }
    if (!m_child)
        return;
    gtk_snapshot_save(s);
    if (m_entrance == Entrance::slide) {
        // Progress is not clamped here, so an overshoot carries the child slightly past its place:
        // 1.05 with an offset of 40 gives -2.
        translate(s, static_cast<float>(m_offset * (1 - progress)), 0);
    } else {
        // Runs from 0.96 to 1, so halfway gives 0.98. The translations around the scaling keep the
        // centre of the bin fixed.
        double scale = growFrom + (1 - growFrom) * progress;
        float cx = static_cast<float>(get_width() / 2.0);
        float cy = static_cast<float>(get_height() / 2.0);
        translate(s, cx, cy);
        gtk_snapshot_scale(s, static_cast<float>(scale), static_cast<float>(scale));
        translate(s, -cx, -cy);
    }
    gtk_snapshot_push_opacity(s, std::clamp(progress, 0.0, 1.0));
    snapshot_child(*m_child, snapshot);
    gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

ProgressDots::ProgressDots(SettingsStore& settings, int count)
    : m_settings(settings)
    , m_count(count)
{
    // One wide dot, the small ones, and the gaps between them: four dots need 20 + 18 + 18 = 56.
    // The width does not depend on which step is current, so moving on needs only a redraw.
    set_size_request(20 + 6 * (count - 1) + 6 * (count - 1), 6);
    set_halign(Gtk::Align::START);
    set_can_target(false);
    m_connections += m_settings.accent.changed().connect([this] { queue_draw(); });
    describe();
}

void ProgressDots::describe()
{
    // Steps count from 0 inside and from 1 when spoken: step 0 of 4 reads "Étape 1 sur 4".
    setAccessibleName(*this, formatL("Étape %@ sur %@", { std::to_string(m_current + 1), std::to_string(m_count) }));
}

void ProgressDots::setCurrent(int current)
{
    if (current == m_current)
        return;
    m_current = current;
    describe();
    queue_draw();
}

void ProgressDots::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    auto* s = snapshot->gobj();
    double x = 0;
    for (int index = 0; index < m_count; ++index) {
        double width = index == m_current ? 20 : 6;
        auto bounds = drawing::rect(x, 0, width, 6);
        if (index == m_current)
            drawing::fillRoundedGradient(s, bounds, 3, accentGradient(m_settings.accent.get()));
        else
            drawing::fillRounded(s, bounds, 3, Color { 1, 1, 1, 0.18 });
        // Each dot starts 6 after the end of the previous one. With four dots and step 1 current,
        // they start at 0, 12, 38 and 50.
        x += width + 6;
    }
}

}
