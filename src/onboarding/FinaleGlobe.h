// The last step's send-off: the product globe floating and rocking slowly
// over a pulsing rose glow, redrawn up to 60 times a second and standing
// still while reduced motion is on.
#pragma once

#include "design/FrameTimeline.h"
#include "platform/Connections.h"

#include <gtkmm/widget.h>

namespace vantrel {

class SettingsStore;

class FinaleGlobe : public Gtk::Widget {
public:
    static constexpr double glowSide = 300;
    static constexpr double globeSize = 220;

    // Where everything is at `t` seconds since 1 January 2001.
    struct Pose {
        double glowScale;
        double globeOffsetY;
        double globeRotationDegrees;
    };
    static Pose poseAt(double t);
    // Now, in seconds since 1 January 2001.
    static double referenceSeconds();

    explicit FinaleGlobe(SettingsStore& settings);

    double time() const { return m_t; }
    FrameTimeline& timeline() { return m_timeline; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    SettingsStore& m_settings;
    double m_t;
    FrameTimeline m_timeline { *this, 1.0 / 60 };
    Connections m_connections;
};

}
