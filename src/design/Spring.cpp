/*
 * Works out where a damped spring stands after a given time, and bends linear progress through a
 * cubic Bézier easing. The spring picks one of three exact formulas by its damping fraction. The
 * easing first finds the curve parameter whose x equals the progress, then returns the y at that
 * parameter.
 */
#include "design/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel {

double Spring::stiffness() const
{
    // The response divides, so it must not be zero; 0.5 gives an omega of about 12.57 and a
    // stiffness of about 158.
    double omega = 2 * std::numbers::pi / response;
    return omega * omega;
}

double Spring::damping() const
{
    return 4 * std::numbers::pi * dampingFraction / response;
}

Spring::State Spring::advance(State start, double t) const
{
    // The closed form of x'' + c x' + k x = 0 for each damping regime, so the
    // result does not depend on how the time is cut into frames.
    double omega = 2 * std::numbers::pi / response;
    double zeta = dampingFraction;
    double x0 = start.displacement;
    double v0 = start.velocity;
    if (zeta < 1) {
        double omegaD = omega * std::sqrt(1 - zeta * zeta);
        double decay = std::exp(-zeta * omega * t);
        double a = x0;
        // Chosen so that v equals v0 at t = 0, where it reduces to b * omegaD - zeta * omega * a.
        double b = (v0 + zeta * omega * x0) / omegaD;
        double cosine = std::cos(omegaD * t);
        double sine = std::sin(omegaD * t);
        double x = decay * (a * cosine + b * sine);
        double v = decay * ((b * omegaD - zeta * omega * a) * cosine - (a * omegaD + zeta * omega * b) * sine);
        return { x, v };
    }
    // At exactly 1 the other formulas would divide by zero: omegaD vanishes and r1 equals r2.
    if (zeta == 1) {
        double decay = std::exp(-omega * t);
        double b = v0 + omega * x0;
        double x = decay * (x0 + b * t);
        double v = decay * (b - omega * (x0 + b * t));
        return { x, v };
    }
    double root = std::sqrt(zeta * zeta - 1);
    // Both rates are negative: a fraction of 1.25 has a root of 0.75, giving -0.5 omega and -2
    // omega.
    double r1 = -omega * (zeta - root);
    double r2 = -omega * (zeta + root);
    double c2 = (v0 - r1 * x0) / (r2 - r1);
    double c1 = x0 - c2;
    double x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    double v = c1 * r1 * std::exp(r1 * t) + c2 * r2 * std::exp(r2 * t);
    return { x, v };
}

double CubicBezier::operator()(double progress) const
{
    double p = std::clamp(progress, 0.0, 1.0);
    auto sample = [](double a1, double a2, double s) {
        double inverse = 1 - s;
        return 3 * inverse * inverse * s * a1 + 3 * inverse * s * s * a2 + s * s * s;
    };
    auto slope = [](double a1, double a2, double s) {
        double inverse = 1 - s;
        return 3 * inverse * inverse * a1 + 6 * inverse * s * (a2 - a1) + 3 * s * s * (1 - a2);
    };
    // Solve x(s) = p for s: Newton steps, then bisection when the slope is flat.
    double s = p;
    for (int i = 0; i < 8; ++i) {
        double error = sample(x1, x2, s) - p;
        if (std::abs(error) < 1e-7)
            return sample(y1, y2, s);
        double d = slope(x1, x2, s);
        if (std::abs(d) < 1e-6)
            break;
        s = std::clamp(s - error / d, 0.0, 1.0);
    }
    double low = 0;
    double high = 1;
    s = p;
    // Halving relies on x growing with s, which holds while x1 and x2 lie between 0 and 1.
    for (int i = 0; i < 40; ++i) {
        double x = sample(x1, x2, s);
        if (std::abs(x - p) < 1e-7)
            break;
        if (x < p)
            low = s;
        else
            high = s;
        s = (low + high) / 2;
    }
    return sample(y1, y2, s);
}

}
