// The thin page-load bar over a loading page: a 3-point strip whose glowing
// gradient bar grows with the load's estimated progress (never under 8 % so a
// starting load shows at once) while a shimmer sweeps across it. Its clock
// ticks at most 60 times a second and only while a load is shown and the bar
// is on screen; when the load ends the bar fades out over 0.4 s.
#pragma once

#include "design/AnimatedValue.h"
#include "design/FrameTimeline.h"
#include "design/Spring.h"

#include <gtkmm/widget.h>

namespace vantrel {

class ZelthLoadingBar : public Gtk::Widget {
public:
    static constexpr double height = 3;
    static constexpr double barHeight = 2.5;
    static constexpr double minimumFraction = 0.08;
    static constexpr double shimmerWidth = 70;
    static constexpr double shimmerSpeed = 0.9;
    static constexpr double frameInterval = 1.0 / 60;
    static constexpr Spring progressSpring { 0.5, 0.9 };
    static constexpr double fadeDuration = 0.4;

    ZelthLoadingBar(double progress = 0, bool visible = false);

    double progress() const { return m_progress; }
    bool loadVisible() const { return m_visible; }
    void setProgress(double progress);
    void setLoadVisible(bool visible);

    // The bar's width for a progress within `availableWidth`.
    static double barWidth(double progress, double availableWidth);
    // The shimmer's phase at a time in seconds, from 0 to 1.
    static double shimmerPhase(double time);
    // How far the shimmer is moved right at a phase over a bar `width` wide.
    static double shimmerOffset(double phase, double width);

    // The drawing opacity now (fading between 0 and 1).
    double currentOpacity() const { return m_opacity.value(); }
    const FrameTimeline& timeline() const { return m_timeline; }
    // Whether any clock of the bar is running (shimmer, growth or fade).
    bool isAnimating() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    double m_progress;
    bool m_visible;
    FrameTimeline m_timeline { *this, frameInterval };
    AnimatedValue m_shownProgress;
    AnimatedValue m_opacity;
};

}
