/*
 * Draws a rounded gradient bar with a highlight sweeping over it. Three sources ask for redraws:
 * the frame timeline for the highlight, and the animated progress and opacity. The setters store
 * the target and start an animation towards it, while the snapshot reads only the animated values,
 * so the picture trails the targets.
 */
#include "design/ZelthLoadingBar.h"

#include "design/Drawing.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

ZelthLoadingBar::ZelthLoadingBar(double progress, bool visible)
    : m_progress(progress)
    , m_visible(visible)
    , m_shownProgress(*this, progress)
    , m_opacity(*this, visible ? 1 : 0)
{
    add_css_class("vn-loading-bar");
    set_can_target(false);
    set_hexpand(true);
    set_valign(Gtk::Align::START);
    m_timeline.setPaused(!visible);
    m_timeline.ticked().connect(sigc::mem_fun(*this, &ZelthLoadingBar::queue_draw));
    m_shownProgress.changed().connect(sigc::mem_fun(*this, &ZelthLoadingBar::queue_draw));
    m_opacity.changed().connect(sigc::mem_fun(*this, &ZelthLoadingBar::queue_draw));
}

void ZelthLoadingBar::setProgress(double progress)
{
    // An unchanged value returns early, so repeated reports do not start the spring again.
    if (progress == m_progress)
        return;
    m_progress = progress;
    m_shownProgress.animateTo(progress, progressSpring);
}

void ZelthLoadingBar::setLoadVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    // Hiding stops the shimmer's clock at once; the opacity animation keeps asking for redraws
    // until the fade is done.
    m_timeline.setPaused(!visible);
    m_opacity.animateTo(visible ? 1 : 0, TimedCurve { fadeDuration, CubicBezier::easeOut() });
}

double ZelthLoadingBar::barWidth(double progress, double availableWidth)
{
    // With 1000 available, a progress of 0.03 gives 80 and 0.5 gives 500.
    return std::max(progress, minimumFraction) * availableWidth;
}

double ZelthLoadingBar::shimmerPhase(double time)
{
    // At 0.9 sweeps a second, a time of 2 s scales to 1.8 and gives phase 0.8.
    double scaled = time * shimmerSpeed;
    return scaled - std::floor(scaled);
}

double ZelthLoadingBar::shimmerOffset(double phase, double width)
{
    // Phase 0 puts the shimmer just left of the bar and phase 1 just past its right end. On a bar
    // 200 wide, phase 0.5 gives 0.5 * 270 - 70 = 65, which centres the 70-wide shimmer.
    return phase * (width + shimmerWidth) - shimmerWidth;
}

bool ZelthLoadingBar::isAnimating() const
{
    return m_timeline.isRunning() || m_shownProgress.isAnimating() || m_opacity.isAnimating();
}

Gtk::SizeRequestMode ZelthLoadingBar::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void ZelthLoadingBar::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    // No width is asked for; the bar relies on the horizontal expand flag to get one.
    minimum = natural = orientation == Gtk::Orientation::VERTICAL ? static_cast<int>(height) : 0;
    minimumBaseline = naturalBaseline = -1;
}

void ZelthLoadingBar::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef)
{
    double opacity = m_opacity.value();
    double available = get_width();
    if (opacity <= 0 || available <= 0)
        return;
    GtkSnapshot* snapshot = snapshotRef->gobj();
    double width = barWidth(m_shownProgress.value(), available);
    // Centres the bar in the strip, leaving 0.25 above and below.
    auto bar = drawing::rect(0, (height - barHeight) / 2, width, barHeight);
    double radius = barHeight / 2;

    // The glow, fill and shimmer all sit inside this group, so they fade as one.
    gtk_snapshot_push_opacity(snapshot, opacity);
    drawing::shadow(snapshot, bar, radius, Color::fromHex("#A8B8FF").withOpacity(0.8), 4, 0, 0);
    LinearGradient fill = LinearGradient::evenlySpaced(
        { Color::fromHex("#9FD8FF").withOpacity(0), Color::fromHex("#9FB4FF"), Color::fromHex("#C9A8FF") }, UnitPoint::leading(),
        UnitPoint::trailing());
    drawing::fillRoundedGradient(snapshot, bar, radius, fill);

    // The shimmer shows only over the bar.
    double offset = shimmerOffset(shimmerPhase(m_timeline.time()), width);
    auto clip = drawing::roundedRect(bar, radius);
    gtk_snapshot_push_rounded_clip(snapshot, &clip);
    auto shimmer = drawing::rect(offset, bar.origin.y, shimmerWidth, barHeight);
    LinearGradient sweep = LinearGradient::evenlySpaced({ Color { 1, 1, 1, 0 }, Color { 1, 1, 1, 0.95 }, Color { 1, 1, 1, 0 } },
        UnitPoint::leading(), UnitPoint::trailing());
    drawing::fillRoundedGradient(snapshot, shimmer, radius, sweep);
    // The clip closes first, then the opacity group.
    gtk_snapshot_pop(snapshot);
    gtk_snapshot_pop(snapshot);
}

}
