/*
 * Moves a number towards a target on its owner widget's frame clock and emits a change signal as
 * it goes. animateTo records the curve and registers a tick callback, tick computes each new
 * value, and setValue or finish ends the run at once. The tick ID doubles as the running flag, and
 * starts and stops are also reported to the register of running animations.
 */
#include "design/AnimatedValue.h"

#include "design/RunningAnimations.h"

#include <cmath>

namespace vantrel {

AnimatedValue::AnimatedValue(Gtk::Widget& owner, double value)
    : m_owner(owner)
    , m_value(value)
    , m_target(value)
{
    // An unmapped view has no frames to draw: finish at once.
    m_unmapConnection = owner.signal_unmap().connect([this] { finish(); });
}

AnimatedValue::~AnimatedValue()
{
    m_unmapConnection.disconnect();
    // A widget whose GTK object is already gone has dropped its callbacks.
    if (m_owner.gobj())
        stop();
    // Repeated here because stop() is skipped when the owner's GTK object is gone, and returns
    // early when nothing runs.
    noteAnimationRunning(this, m_owner, AnimationKind::transient, false);
}

void AnimatedValue::animateTo(double target, const AnimationCurve& curve)
{
    if (std::holds_alternative<Immediate>(curve) || !m_owner.get_mapped()) {
        setValue(target);
        return;
    }
    // Asking again for the target already under way must not restart the run.
    if (isAnimating() ? target == m_target : target == m_value)
        return;
    // Only a spring replaced by a spring carries its speed over, so a change of target midway
    // shows no jolt.
    bool keepsVelocity = isAnimating() && std::holds_alternative<Spring>(m_curve) && std::holds_alternative<Spring>(curve);
    if (!keepsVelocity)
        m_velocity = 0;
    m_target = target;
    m_curve = curve;
    m_from = m_value;
    // Negative means not yet known: the next tick sets it, so a timed curve starts from the first
    // frame drawn.
    m_startTime = -1;
    start();
}

void AnimatedValue::setValue(double value)
{
    stop();
    m_target = value;
    m_velocity = 0;
    if (m_value == value)
        return;
    m_value = value;
    m_changed.emit();
}

void AnimatedValue::start()
{
    // A retargeted run keeps its callback and last frame time, so the spring's next step covers
    // just one frame.
    if (m_tickID)
        return;
    m_lastTime = -1;
    m_tickID = m_owner.add_tick_callback(sigc::mem_fun(*this, &AnimatedValue::tick));
    noteAnimationRunning(this, m_owner, AnimationKind::transient, true);
}

void AnimatedValue::stop()
{
    if (!m_tickID)
        return;
    m_owner.remove_tick_callback(m_tickID);
    m_tickID = 0;
    noteAnimationRunning(this, m_owner, AnimationKind::transient, false);
}

void AnimatedValue::finish()
{
    if (isAnimating() || m_value != m_target)
        setValue(m_target);
}

bool AnimatedValue::tick(const Glib::RefPtr<Gdk::FrameClock>& clock)
{
    double now = static_cast<double>(clock->get_frame_time()) / 1e6;
    if (m_startTime < 0)
        m_startTime = now;
    double elapsed = m_lastTime < 0 ? 0 : now - m_lastTime;
    m_lastTime = now;
    bool done = false;
    if (const auto* spring = std::get_if<Spring>(&m_curve)) {
        auto state = spring->advance({ m_value - m_target, m_velocity }, elapsed);
        m_value = m_target + state.displacement;
        m_velocity = state.velocity;
        // Both must be small: a spring swinging through its target has no displacement but is
        // still fast.
        done = std::abs(state.displacement) < m_precision && std::abs(state.velocity) < m_precision * 10;
    } else if (const auto* timed = std::get_if<TimedCurve>(&m_curve)) {
        // From 0 to 10 over 0.2 s, progress after 0.05 s is 0.25 and the value is 10 times the
        // curve at 0.25.
        double progress = timed->duration <= 0 ? 1 : (now - m_startTime) / timed->duration;
        done = progress >= 1;
        m_value = done ? m_target : m_from + (m_target - m_from) * timed->curve(progress);
    } else {
        done = true;
    }
    if (done) {
        m_value = m_target;
        m_velocity = 0;
        // Cleared before the signal, so a listener that calls animateTo registers a new callback
        // while this one ends by returning false.
        m_tickID = 0;
        noteAnimationRunning(this, m_owner, AnimationKind::transient, false);
    }
    m_changed.emit();
    return !done;
}

}
