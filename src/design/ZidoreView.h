// Zidore, the program's mascot: the globe given a face (two eyes, two pink
// cheeks), a golden ring floating over its head and a soft shadow on the
// ground, in four moods. Still and sleeping are drawn once; alive and
// dancing move on the view's frame clock, at most 30 times a second, and
// freeze while the "reduce motion" preference is on. Everything is drawn in
// proportion to the size; the ring and the shadow reach a little beyond the
// square and are not clipped.
#pragma once

#include "design/FrameTimeline.h"
#include "design/ZidorePose.h"
#include "platform/Connections.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

namespace vantrel {

class SettingsStore;

class ZidoreView : public Gtk::Widget {
public:
    ZidoreView(double size, ZidoreLook look, bool blink, ZidoreMood mood);
    // Reads "reduce motion" from `settings` (the shared store otherwise).
    ZidoreView(double size, ZidoreLook look, bool blink, ZidoreMood mood, SettingsStore& settings);
    ~ZidoreView() override;

    double size() const { return m_size; }
    ZidoreMood mood() const { return m_mood; }
    // Switches between the still drawing and the clock at once.
    void setMood(ZidoreMood mood);
    void setLook(ZidoreLook look);
    void setBlink(bool blink);

    // The time the figure is drawn for: 0 for the still moods, the clock's
    // last tick (or the moment it froze) for the moving ones.
    double drawnTime() const;
    // The pose drawn now.
    ZidorePose currentPose() const;
    // Whether the clock is producing frames now.
    bool isAnimating() const { return m_timeline.isRunning(); }
    const FrameTimeline& timeline() const { return m_timeline; }

    // Draws the figure for `pose` centred in the square (0, 0, size, size).
    static void draw(GtkSnapshot* snapshot, double size, const ZidorePose& pose);

    static constexpr double frameInterval = 1.0 / 30;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void updateClock();

    double m_size;
    ZidoreLook m_look;
    bool m_blink;
    ZidoreMood m_mood;
    SettingsStore& m_settings;
    FrameTimeline m_timeline;
    // The time of the moving moods' last frame.
    double m_time;
    Connections m_connections;
};

}
