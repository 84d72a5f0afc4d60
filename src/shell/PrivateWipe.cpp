/*
 * Draws a blurred circle that grows while it fades, all from one animated progress value.
 * setActive restarts that value at 0, each change of it queues a redraw, and snapshot_vfunc turns
 * it into a shape through circle(). Progress 1 is the resting state, where nothing is drawn.
 */
#include "shell/PrivateWipe.h"

#include "design/Drawing.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

PrivateWipe::PrivateWipe(bool active)
    : m_active(active)
{
    set_can_target(false);
    set_can_focus(false);
    set_hexpand(true);
    set_vexpand(true);
    m_progress.changed().connect(sigc::mem_fun(*this, &PrivateWipe::queue_draw));
}

void PrivateWipe::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    m_toDark = active;
    // Jumping back to 0 makes a switch during a running wipe start over.
    m_progress.setValue(0);
    m_progress.animateTo(1, TimedCurve { duration, CubicBezier::easeOut() });
}

PrivateWipe::Circle PrivateWipe::circle(double width, double height, double progress, bool toDark)
{
    // The final radius equals the window's diagonal, enough to cover it from a centre inside. For
    // 300 × 400 at progress 0.5 towards dark: diagonal 500, diameter 500, opacity 0.425.
    double diagonal = std::sqrt(width * width + height * height);
    double scale = std::max(progress, 0.001);
    return { 205, height - 22, 2 * diagonal * scale, (1 - progress) * (toDark ? 0.85 : 0.5) };
}

void PrivateWipe::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    double progress = m_progress.value();
    if (progress >= 1)
        return;
    GtkSnapshot* snapshot = snapshotRef->gobj();
    auto shape = circle(get_width(), get_height(), progress, m_toDark);
    if (shape.opacity <= 0)
        return;
    gtk_snapshot_push_blur(snapshot, blurRadius);
    auto bounds = drawing::rect(shape.centerX - shape.diameter / 2, shape.centerY - shape.diameter / 2, shape.diameter, shape.diameter);
    Color fill = m_toDark ? Color { 0, 0, 0, shape.opacity } : Color { 1, 1, 1, shape.opacity };
    drawing::fillRounded(snapshot, bounds, shape.diameter / 2, fill);
    gtk_snapshot_pop(snapshot);
}

}
