/*
 * Draws a small animated level meter. While the widget is mapped, a frame-clock callback queues
 * redraws at a limited rate, and each snapshot works out the bar heights from the present time
 * alone. No animation state is carried over, so skipped frames only make the movement coarser. The
 * callback holds a plain pointer to the object and must be removed before the object goes.
 */
#include "updates/EqualizerBars.h"

#include "platform/Date.h"
#include "updates/NowPlaying.h"

#include <gtkmm/snapshot.h>

#include <algorithm>

namespace vantrel {

EqualizerBars::EqualizerBars()
{
    add_css_class("vn-equalizer");
    // Pointer events pass through to whatever lies below the meter.
    set_can_target(false);
}

EqualizerBars::~EqualizerBars()
{
    stopTicking();
}

void EqualizerBars::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    // A fixed 12 by 9, whatever size is offered; -1 below means no baseline.
    minimum = natural = orientation == Gtk::Orientation::HORIZONTAL ? 12 : 9;
    minimumBaseline = naturalBaseline = -1;
}

void EqualizerBars::on_map()
{
    Gtk::Widget::on_map();
    // One callback at a time: a second would overwrite m_tick, and the first could no longer be
    // removed.
    if (m_tick)
        return;
    // Zero makes the first tick draw at once instead of waiting for an interval.
    m_lastFrame = 0;
    m_tick = gtk_widget_add_tick_callback(
        GTK_WIDGET(gobj()),
        [](GtkWidget*, GdkFrameClock* clock, gpointer data) -> gboolean {
            auto* self = static_cast<EqualizerBars*>(data);
            gint64 time = gdk_frame_clock_get_frame_time(clock);
            // Frame times are in microseconds: 0.05 s is 50000, and ticks that come sooner queue
            // nothing.
            if (self->m_lastFrame == 0 || time - self->m_lastFrame >= static_cast<gint64>(frameInterval * G_USEC_PER_SEC)) {
                self->m_lastFrame = time;
                self->queue_draw();
            }
            return G_SOURCE_CONTINUE;
        },
        this, nullptr);
}

void EqualizerBars::on_unmap()
{
    stopTicking();
    Gtk::Widget::on_unmap();
}

void EqualizerBars::stopTicking()
{
    if (m_tick)
        gtk_widget_remove_tick_callback(GTK_WIDGET(gobj()), m_tick);
    // Zero marks the callback as gone, so the destructor can call this again after an unmap.
    m_tick = 0;
}

void EqualizerBars::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    ++m_frames;
    double width = get_width();
    double height = get_height();
    double t = NowPlaying::secondsSinceReferenceDate(now());
    double total = NowPlaying::equalizerBarCount * barWidth + (NowPlaying::equalizerBarCount - 1) * barSpacing;
    // Centres the bars: three of them take 3*2.5 + 2*1.5 = 10.5, which leaves 0.75 on each side of
    // a width of 12.
    double x = (width - total) / 2;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    auto* cairo = gtk_snapshot_append_cairo(snapshot->gobj(), &bounds);
    // Two half circles of radius w/2, joined by the straight sides that the path draws between
    // them.
    auto capsule = [cairo](double left, double top, double w, double h) {
        double r = w / 2;
        cairo_new_sub_path(cairo);
        cairo_arc(cairo, left + r, top + r, r, G_PI, 2 * G_PI);
        cairo_arc(cairo, left + r, top + h - r, r, 0, G_PI);
        cairo_close_path(cairo);
    };
    for (int pass = 0; pass < 2; ++pass) {
        // First a soft shadow (black at half opacity, about a point wide),
        // then the white bars.
        double bar = x;
        for (int index = 0; index < NowPlaying::equalizerBarCount; ++index) {
            // Capped at the widget's height; the bars stand on the bottom edge and grow upwards.
            double h = std::min(height, NowPlaying::equalizerBarHeight(t, index));
            if (pass == 0)
                capsule(bar - 0.5, height - h - 0.5, barWidth + 1, h + 1);
            else
                capsule(bar, height - h, barWidth, h);
            bar += barWidth + barSpacing;
        }
        if (pass == 0)
            cairo_set_source_rgba(cairo, 0, 0, 0, 0.45);
        else
            cairo_set_source_rgb(cairo, 1, 1, 1);
        cairo_fill(cairo);
    }
    // The context belongs to this method, and releasing it completes the drawing in the snapshot.
    cairo_destroy(cairo);
}

}
