/*
 * Runs a rate-limited tick callback on a widget's frame clock. Pausing, mapping and unmapping lead
 * to update, which adds or removes the callback and notes the change with the running animations;
 * tick then drops frames that come too early. The owner is held by reference, so the timeline must
 * not outlive it.
 */
#include "design/FrameTimeline.h"

#include "design/RunningAnimations.h"

namespace vantrel {

namespace {

// Frame clocks jitter around their period: a frame a little early still
// counts as the next one.
constexpr double frameSlack = 0.002;

}

FrameTimeline::FrameTimeline(Gtk::Widget& owner, double minimumInterval)
    : m_owner(owner)
    , m_minimumInterval(minimumInterval)
{
    m_mapConnection = owner.signal_map().connect([this] { update(); });
    m_unmapConnection = owner.signal_unmap().connect([this] { update(); });
}

FrameTimeline::~FrameTimeline()
{
    m_mapConnection.disconnect();
    m_unmapConnection.disconnect();
    // A widget whose GTK object is already gone has dropped its callbacks.
    if (m_tickID && m_owner.gobj())
        m_owner.remove_tick_callback(m_tickID);
    noteAnimationRunning(this, m_owner, AnimationKind::continuous, false);
}

void FrameTimeline::setPaused(bool paused)
{
    m_paused = paused;
    update();
}

void FrameTimeline::update()
{
    bool shouldRun = !m_paused && m_owner.get_mapped();
    if (shouldRun && !m_tickID) {
        // Lets the first frame after a restart through without comparing it with a time from
        // before the pause.
        m_lastTickTime = -1;
        m_tickID = m_owner.add_tick_callback(sigc::mem_fun(*this, &FrameTimeline::tick));
        noteAnimationRunning(this, m_owner, AnimationKind::continuous, true);
    } else if (!shouldRun && m_tickID) {
        m_owner.remove_tick_callback(m_tickID);
        m_tickID = 0;
        noteAnimationRunning(this, m_owner, AnimationKind::continuous, false);
    }
}

bool FrameTimeline::tick(const Glib::RefPtr<Gdk::FrameClock>& clock)
{
    double now = static_cast<double>(clock->get_frame_time()) / 1e6;
    // For an interval of 1/30 s the limit is 31.3 ms: at 60 Hz a frame after 16.7 ms is dropped
    // and one after 33.3 ms passes.
    if (m_lastTickTime >= 0 && now - m_lastTickTime < m_minimumInterval - frameSlack)
        return true;
    m_lastTickTime = now;
    m_time = now;
    ++m_tickCount;
    m_ticked.emit();
    return true;
}

}
