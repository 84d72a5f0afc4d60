/*
 * Checks Spring against the formulas and limits of a damped oscillator, always passing a starting
 * displacement and velocity plus an elapsed time, and checks that the CubicBezier curves run from
 * 0 to 1 without falling between sampled points.
 */
#include "design/Spring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vantrel {

TEST(SpringTests, responseAndDampingBecomeStiffnessAndDampingOfAUnitMass)
{
    // For a unit mass the stiffness is (2π / 0.5)² ≈ 157.9; critical damping would be 2√157.9 ≈
    // 25.1, and 0.8 of it is about 20.1.
    Spring spring { 0.5, 0.8 };
    EXPECT_NEAR(spring.stiffness(), std::pow(2 * std::numbers::pi / 0.5, 2), 1e-9);
    EXPECT_NEAR(spring.damping(), 4 * std::numbers::pi * 0.8 / 0.5, 1e-9);
}

TEST(SpringTests, everyDampingRegimeSettlesOnTheTarget)
{
    // Two underdamped ratios, the critical one and an overdamped one. The last decays slowest, at
    // about 8.8 per second, so 3 s is ample for all four.
    for (double damping : { 0.48, 0.825, 1.0, 1.4 }) {
        Spring spring { 0.3, damping };
        auto state = spring.advance({ 1, 0 }, 3);
        EXPECT_NEAR(state.displacement, 0, 1e-4) << damping;
        EXPECT_NEAR(state.velocity, 0, 1e-3) << damping;
        // At the start nothing has moved yet.
        auto start = spring.advance({ 1, 0 }, 0);
        EXPECT_DOUBLE_EQ(start.displacement, 1);
        EXPECT_NEAR(start.velocity, 0, 1e-12);
    }
}

TEST(SpringTests, anUnderdampedSpringOvershootsAndACriticalOneDoesNot)
{
    auto lowest = [](Spring spring) {
        double lowestDisplacement = 1;
        for (int step = 1; step <= 200; ++step)
            lowestDisplacement = std::min(lowestDisplacement, spring.advance({ 1, 0 }, step * 0.01).displacement);
        return lowestDisplacement;
    };
    // At a ratio of 0.48 the first overshoot reaches about -0.18, some 0.16 s in, well inside the
    // 2 s sampled.
    EXPECT_LT(lowest({ 0.28, 0.48 }), -0.05);
    EXPECT_GE(lowest({ 0.3, 1.0 }), -1e-9);
}

TEST(SpringTests, cuttingTimeIntoFramesGivesTheSameMotion)
{
    Spring spring { 0.35, 0.8 };
    Spring::State stepped { 1, 0 };
    // Each frame must carry the velocity on as well as the displacement. An approximate integrator
    // would drift past 1e-9 over these 30 steps.
    for (int frame = 0; frame < 30; ++frame)
        stepped = spring.advance(stepped, 1.0 / 60);
    auto whole = spring.advance({ 1, 0 }, 30.0 / 60);
    EXPECT_NEAR(stepped.displacement, whole.displacement, 1e-9);
    EXPECT_NEAR(stepped.velocity, whole.velocity, 1e-9);
}

TEST(SpringTests, easingCurvesRunFromZeroToOne)
{
    for (auto curve : { CubicBezier::easeInOut(), CubicBezier::easeOut(), CubicBezier::linear() }) {
        EXPECT_NEAR(curve(0), 0, 1e-6);
        EXPECT_NEAR(curve(1), 1, 1e-6);
        double previous = 0;
        for (int step = 1; step <= 20; ++step) {
            double value = curve(step / 20.0);
            EXPECT_GE(value, previous - 1e-9);
            previous = value;
        }
    }
    EXPECT_NEAR(CubicBezier::easeInOut()(0.5), 0.5, 1e-6);
    EXPECT_LT(CubicBezier::easeInOut()(0.2), 0.2);
    EXPECT_GT(CubicBezier::easeOut()(0.2), 0.2);
}

}
