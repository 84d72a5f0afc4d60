// The aurora and the mark's outline as views: VnAurora fills its area with
// the aurora at a phase; VnAuroraLive runs the phase in real time (at most
// 30 frames a second, still while reduced motion is on); LogoOutline traces
// the mark in white strokes, centred in a square of its smaller side.
#pragma once

#include "design/FrameTimeline.h"
#include "onboarding/AuroraDrawing.h"
#include "platform/Connections.h"

#include <gtkmm/widget.h>

namespace vantrel {

class SettingsStore;

class VnAurora : public Gtk::Widget {
public:
    explicit VnAurora(double phase = 0);

    double phase() const { return m_phase; }
    void setPhase(double phase);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double m_phase;
    AuroraCanvas m_canvas;
};

class VnAuroraLive : public VnAurora {
public:
    // `speed` in phase units per second.
    VnAuroraLive(SettingsStore& settings, double speed);

    FrameTimeline& timeline() { return m_timeline; }
    // The phase for a time in seconds since 1 January 2001.
    static double phaseAt(double speed, double secondsSinceReference);

private:
    void advance();

    double m_speed;
    FrameTimeline m_timeline { *this, 1.0 / 30 };
    Connections m_connections;
};

class LogoOutline : public Gtk::Widget {
public:
    explicit LogoOutline(double progress = 0);

    double progress() const { return m_progress; }
    void setProgress(double progress);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double m_progress;
};

}
