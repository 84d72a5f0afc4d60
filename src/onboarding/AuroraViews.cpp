/*
 * Shows the gradient field and the traced outline as widgets that redraw only when their value
 * changes. VnAurora renders its canvas at the stored phase while snapshotting; VnAuroraLive feeds
 * it, with each timeline tick computing a phase from the wall clock and passing it to setPhase(),
 * which queues the redraw. LogoOutline works the same way with a progress value set from outside.
 */
#include "onboarding/AuroraViews.h"

#include "onboarding/FilmShapes.h"
#include "storage/SettingsStore.h"

#include <glibmm/datetime.h>
#include <gtkmm/snapshot.h>

namespace vantrel {

VnAurora::VnAurora(double phase)
    : m_phase(phase)
{
    set_hexpand(true);
    set_vexpand(true);
    // Pointer input passes through to whatever lies beneath.
    set_can_target(false);
}

void VnAurora::setPhase(double phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    queue_draw();
}

void VnAurora::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double width = get_width();
    double height = get_height();
    if (width <= 0 || height <= 0)
        return;
    auto texture = m_canvas.render(width, height, m_phase);
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    // The texture has a quarter of the area's size each way and is stretched to fill it here.
    gtk_snapshot_append_texture(snapshot->gobj(), texture->gobj(), &area);
}

VnAuroraLive::VnAuroraLive(SettingsStore& settings, double speed)
    : m_speed(speed)
{
    m_connections += m_timeline.ticked().connect(sigc::mem_fun(*this, &VnAuroraLive::advance));
    auto follow = [this, &settings] { m_timeline.setPaused(settings.reduceMotion.get()); };
    m_connections += settings.reduceMotion.changed().connect(follow);
    // Both are called once by hand: the setting may already be on, and a paused timeline would
    // otherwise leave the phase at its initial 0.
    follow();
    advance();
}

double VnAuroraLive::phaseAt(double speed, double secondsSinceReference)
{
    return speed * secondsSinceReference;
}

void VnAuroraLive::advance()
{
    // Seconds since 1 January 2001 (UTC), as the phase's origin.
    constexpr double referenceUnix = 978307200;
    double now = static_cast<double>(g_get_real_time()) / 1e6 - referenceUnix;
    // The phase depends on the time, not on ticks counted, so after a pause it jumps to the
    // current value instead of resuming. At a speed of 0.1, 60 seconds move it by 6.
    setPhase(phaseAt(m_speed, now));
}

LogoOutline::LogoOutline(double progress)
    : m_progress(progress)
{
    set_hexpand(true);
    set_vexpand(true);
    set_can_target(false);
}

void LogoOutline::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    queue_draw();
}

void LogoOutline::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double width = get_width();
    double height = get_height();
    double side = std::min(width, height);
    auto strokes = LogoOutlineStrokes::forProgress(m_progress, side);
    if (strokes.runs.empty())
        return;
    double x = (width - side) / 2;
    double y = (height - side) / 2;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
    cairo_translate(cr, x, y);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, strokes.lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const auto& run : strokes.runs) {
        // Starting each run with a move keeps separate runs unjoined. A run must hold at least one
        // point, as front() is read unchecked.
        cairo_move_to(cr, run.front().x, run.front().y);
        for (size_t index = 1; index < run.size(); ++index)
            cairo_line_to(cr, run[index].x, run[index].y);
    }
    // One stroke covers the runs together; destroying the context then completes the drawing node.
    cairo_stroke(cr);
    cairo_destroy(cr);
}

}
