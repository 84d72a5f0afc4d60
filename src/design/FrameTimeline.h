// A clock for views that redraw continuously (the loading bar's shimmer): it
// ticks with the view's frame clock, at most once per `minimumInterval`, and
// only while it is not paused and the view is mapped. Hidden views cost no
// frames.
#pragma once

#include <gtkmm/widget.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <cstdint>

namespace vantrel {

class FrameTimeline {
public:
    FrameTimeline(Gtk::Widget& owner, double minimumInterval);
    ~FrameTimeline();

    FrameTimeline(const FrameTimeline&) = delete;
    FrameTimeline& operator=(const FrameTimeline&) = delete;

    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    // Whether the clock is producing ticks now.
    bool isRunning() const { return m_tickID != 0; }

    // The frame time of the last tick, in seconds of the monotonic clock.
    double time() const { return m_time; }
    // Ticks delivered since the timeline was made.
    uint64_t tickCount() const { return m_tickCount; }

    sigc::signal<void()>& ticked() { return m_ticked; }

private:
    void update();
    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);

    Gtk::Widget& m_owner;
    double m_minimumInterval;
    bool m_paused = true;
    double m_time = 0;
    double m_lastTickTime = -1;
    uint64_t m_tickCount = 0;
    guint m_tickID = 0;
    sigc::connection m_mapConnection;
    sigc::connection m_unmapConnection;
    sigc::signal<void()> m_ticked;
};

}
