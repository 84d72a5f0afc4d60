// The little level meter over the now-playing artwork: three white capsules
// whose heights follow the clock. It redraws at most twenty times a second,
// and only while it is on screen.
#pragma once

#include <gtkmm/widget.h>

namespace vantrel {

class EqualizerBars : public Gtk::Widget {
public:
    static constexpr double frameInterval = 0.05;
    static constexpr double barWidth = 2.5;
    static constexpr double barSpacing = 1.5;

    EqualizerBars();
    ~EqualizerBars() override;

    // Whether the bars are being animated now (mapped and ticking).
    bool isTicking() const { return m_tick != 0; }
    // Frames drawn so far (for tests of the rate and of the stop).
    int framesDrawn() const { return m_frames; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_map() override;
    void on_unmap() override;

private:
    void stopTicking();

    guint m_tick { 0 };
    gint64 m_lastFrame { 0 };
    int m_frames { 0 };
};

}
