/*
 * Turns the wall clock into a pose and paints the glow and the globe from it. Each timeline tick
 * stores the current time in m_t and queues a redraw; snapshot_vfunc then works out the whole pose
 * from m_t alone, so no motion adds up from frame to frame. After construction only the tick
 * handler writes m_t, which is why the picture holds its last pose when the ticks stop.
 */
#include "onboarding/FinaleGlobe.h"

#include "design/Drawing.h"
#include "design/VantrelGlobe.h"
#include "onboarding/SnapshotTranslate.h"
#include "storage/SettingsStore.h"

#include <glib.h>
#include <gtkmm/snapshot.h>

#include <cmath>

namespace vantrel {

namespace {

// Seconds between the Unix epoch and 1 January 2001 (UTC).
constexpr double referenceDateOffset = 978307200;

}

FinaleGlobe::Pose FinaleGlobe::poseAt(double t)
{
    // The three speeds differ, so the pulse (about 3.9 s a cycle), the bob (4.8 s) and the rocking
    // (9 s) rarely peak together. The glow stays between 0.95 and 1.05 of its size.
    return Pose {
        .glowScale = 1 + 0.05 * std::sin(1.6 * t),
        .globeOffsetY = 6 * std::sin(1.3 * t),
        .globeRotationDegrees = 2 * std::sin(0.7 * t),
    };
}

double FinaleGlobe::referenceSeconds()
{
    return static_cast<double>(g_get_real_time()) / 1e6 - referenceDateOffset;
}

FinaleGlobe::FinaleGlobe(SettingsStore& settings)
    : m_settings(settings)
    , m_t(referenceSeconds())
{
    add_css_class("vn-finale-globe");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_can_target(false);
    m_timeline.ticked().connect([this] {
        m_t = referenceSeconds();
        queue_draw();
    });
    m_timeline.setPaused(m_settings.reduceMotion.get());
    m_connections += m_settings.reduceMotion.changed().connect([this] { m_timeline.setPaused(m_settings.reduceMotion.get()); });
}

void FinaleGlobe::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimum = natural = static_cast<int>(glowSide);
    minimumBaseline = naturalBaseline = -1;
}

void FinaleGlobe::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    auto* s = snapshot->gobj();
    Pose pose = poseAt(m_t);
    float cx = static_cast<float>(get_width() / 2.0);
    float cy = static_cast<float>(get_height() / 2.0);

    gtk_snapshot_save(s);
    translate(s, cx, cy);
    gtk_snapshot_scale(s, static_cast<float>(pose.glowScale), static_cast<float>(pose.glowScale));
    auto glow = drawing::rect(-glowSide / 2, -glowSide / 2, glowSide, glowSide);
    Color rose = Color::fromHex("#F7C4C0");
    drawing::radialGradient(s, glow, UnitPoint { 0.5, 0.5 }, glowSide / 2, rose.withOpacity(0.35), rose.withOpacity(0));
    gtk_snapshot_restore(s);

    gtk_snapshot_save(s);
    translate(s, cx, cy + static_cast<float>(pose.globeOffsetY));
    gtk_snapshot_rotate(s, static_cast<float>(pose.globeRotationDegrees));
    // Moving back by half the size, 110 each way, after the rotation makes the globe turn about
    // its own centre instead of its top left corner.
    translate(s, static_cast<float>(-globeSize / 2), static_cast<float>(-globeSize / 2));
    VantrelGlobe::draw(s, VantrelGlobe::Look { .size = globeSize, .assemble = 1, .shine = -1, .reflection = true, .shadow = false, .rim = true });
    gtk_snapshot_restore(s);
}

}
