/*
 * Draws a disc with an arrow flying across the layer for each launch. launch records an id and a
 * start time, and a tick callback requests redraws while flights remain. snapshot_vfunc works out
 * every position afresh from the clock, so no flight keeps a position of its own. A delayed block
 * removes each flight by its id, after which the tick stops itself.
 */
#include "pagetools/DownloadFlyer.h"

#include "design/Drawing.h"
#include "design/Spring.h"
#include "library/DownloadStore.h"
#include "pagetools/PageToolsStyle.h"
#include "platform/MainQueue.h"

#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace vantrel {

DownloadFlyer::DownloadFlyer(DownloadStore& store, Target target)
    : m_store(store)
    , m_target(std::move(target))
{
    add_css_class("vn-download-flyer");
    set_can_target(false);
    set_can_focus(false);
    set_hexpand(true);
    set_vexpand(true);
    m_connections += m_store.pulse.changed().connect([this] {
        // An extension that shows downloads its own way may switch it off.
        if (!m_store.isFlyerHidden())
            launch();
    });
}

// A tick still running holds a pointer to this layer, so it is removed. Zero means it has already
// ended and there is nothing to remove.
DownloadFlyer::~DownloadFlyer()
{
    m_connections.clear();
    if (m_tick)
        remove_tick_callback(m_tick);
}

double DownloadFlyer::eased(double progress)
{
    return CubicBezier { 0.5, 0, 0.3, 1 }(std::clamp(progress, 0.0, 1.0));
}

// The sine lifts the path halfway and vanishes at both ends. In a 1000 × 800 layer the flight
// starts at (550, 336). The size falls evenly from 44 to 18, and opacity drops only after 0.92: at
// 0.96 it is 0.5.
DownloadFlyer::Frame DownloadFlyer::frameAt(double t, double width, double height, Point end)
{
    double startX = 0.55 * width;
    double startY = 0.42 * height;
    Frame frame;
    frame.x = startX + (end.x - startX) * t;
    frame.y = startY + (end.y - startY) * t - bulge * std::sin(M_PI * t);
    frame.size = startSize - (startSize - endSize) * t;
    frame.opacity = t < 0.92 ? 1 : std::max(0.0, (1 - t) / 0.08);
    return frame;
}

void DownloadFlyer::launch()
{
    Uuid id = Uuid::random();
    m_runs.push_back(id);
    m_starts.emplace_back(id, g_get_monotonic_time());
    // Overlapping flights share one tick callback.
    if (!m_tick)
        m_tick = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return tick(); });
    queue_draw();
    std::weak_ptr<bool> alive = m_alive;
    MainQueue::postAfter(flightLife, [this, alive, id] {
        if (alive.expired())
            return;
        std::erase(m_runs, id);
        std::erase_if(m_starts, [&](const auto& start) { return start.first == id; });
        queue_draw();
    });
}

bool DownloadFlyer::tick()
{
    queue_draw();
    if (m_runs.empty()) {
        // Returning false removes the callback, so the id is cleared to let the next launch add a
        // new one.
        m_tick = 0;
        return false;
    }
    return true;
}

void DownloadFlyer::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    if (m_starts.empty() || !m_target)
        return;
    double width = get_width();
    double height = get_height();
    Point end = m_target(width, height);
    Color accent = accentColor();
    gint64 now = g_get_monotonic_time();
    GtkSnapshot* shot = snapshot->gobj();
    for (const auto& [id, start] : m_starts) {
        // Microseconds become a share of the flight: 375000 gives 0.5 before easing.
        double t = eased((now - start) / 1e6 / flightDuration);
        Frame frame = frameAt(t, width, height, end);
        if (frame.opacity <= 0)
            continue;
        double radius = frame.size / 2;
        graphene_rect_t disc = drawing::rect(frame.x - radius, frame.y - radius, frame.size, frame.size);
        gtk_snapshot_push_opacity(shot, frame.opacity);
        drawing::shadow(shot, disc, radius, accent.withOpacity(0.5), 14, 0, 0);
        drawing::fillRounded(shot, disc, radius, accent);
        // The arrow, in white on the disc.
        graphene_rect_t bounds = drawing::rect(frame.x - radius, frame.y - radius, frame.size, frame.size);
        cairo_t* cr = gtk_snapshot_append_cairo(shot, &bounds);
        double stroke = std::max(1.5, frame.size * 0.09);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, stroke);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        double top = frame.y - frame.size * 0.24;
        double bottom = frame.y + frame.size * 0.22;
        double wing = frame.size * 0.2;
        cairo_move_to(cr, frame.x, top);
        cairo_line_to(cr, frame.x, bottom);
        cairo_move_to(cr, frame.x - wing, bottom - wing);
        cairo_line_to(cr, frame.x, bottom);
        cairo_line_to(cr, frame.x + wing, bottom - wing);
        cairo_stroke(cr);
        // The caller owns this context and must release it to finish the drawing before the
        // opacity is popped.
        cairo_destroy(cr);
        gtk_snapshot_pop(shot);
    }
}

}
