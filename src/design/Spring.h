// The motion curves every view shares. A spring is given by its response
// (the period of the undamped motion, in seconds) and its damping fraction;
// it moves a unit mass with stiffness (2π / response)² and damping
// 4π × fraction / response. Timed animations follow a cubic Bézier easing.
// Pure functions: AnimatedValue drives them from a widget's frame clock.
#pragma once

namespace vantrel {

struct Spring {
    double response = 0.5;
    double dampingFraction = 0.825;

    double stiffness() const;
    double damping() const;

    // The displacement and velocity after `elapsed` seconds, starting from
    // `displacement` (value minus target) moving at `velocity`.
    struct State {
        double displacement = 0;
        double velocity = 0;
    };
    State advance(State start, double elapsed) const;
};

// A cubic Bézier easing from (0,0) to (1,1) through two control points.
struct CubicBezier {
    double x1 = 0.42;
    double y1 = 0;
    double x2 = 0.58;
    double y2 = 1;

    static constexpr CubicBezier linear() { return { 0, 0, 1, 1 }; }
    static constexpr CubicBezier easeInOut() { return { 0.42, 0, 0.58, 1 }; }
    static constexpr CubicBezier easeOut() { return { 0, 0, 0.58, 1 }; }
    static constexpr CubicBezier easeIn() { return { 0.42, 0, 1, 1 }; }

    // The eased progress for a linear progress from 0 to 1.
    double operator()(double progress) const;
};

// A timed animation: a duration and an easing.
struct TimedCurve {
    double duration = 0.35;
    CubicBezier curve = CubicBezier::easeInOut();
};

}
