// One animated number of a view, moved by a spring or a timed curve and
// advanced by the view's frame clock, so it draws at most once per frame.
// Its clock runs only while the view is mapped: a hidden view jumps to the
// target and stops. The owner connects to changed() to redraw.
#pragma once

#include "design/Spring.h"

#include <gtkmm/widget.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <variant>

namespace vantrel {

// No animation: the value jumps.
struct Immediate { };
using AnimationCurve = std::variant<Immediate, Spring, TimedCurve>;

class AnimatedValue {
public:
    AnimatedValue(Gtk::Widget& owner, double value);
    ~AnimatedValue();

    AnimatedValue(const AnimatedValue&) = delete;
    AnimatedValue& operator=(const AnimatedValue&) = delete;

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isAnimating() const { return m_tickID != 0; }

    // Moves towards `target`; a spring keeps the current velocity when it is
    // retargeted mid-flight.
    void animateTo(double target, const AnimationCurve& curve);
    // Jumps to `value` and stops.
    void setValue(double value);

    // How close to the target a spring must come (value and velocity) to rest.
    void setPrecision(double precision) { m_precision = precision; }

    // Emitted for every new value.
    sigc::signal<void()>& changed() { return m_changed; }

private:
    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);
    void start();
    void stop();
    void finish();

    Gtk::Widget& m_owner;
    double m_value;
    double m_target;
    double m_velocity = 0;
    double m_precision = 0.0005;
    AnimationCurve m_curve;
    // Timed curves run from m_from at m_startTime (seconds, frame clock).
    double m_from = 0;
    double m_startTime = -1;
    double m_lastTime = -1;
    guint m_tickID = 0;
    sigc::connection m_unmapConnection;
    sigc::signal<void()> m_changed;
};

}
