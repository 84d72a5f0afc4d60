/*
 * Turns a mood and a time into the numbers a mascot is drawn from. The switch in ZidorePose::at
 * sets what differs by mood, and the lines after it derive the breath and the shadow from the
 * result.
 */
#include "design/ZidorePose.h"

#include <glib.h>

#include <cmath>
#include <numbers>

namespace vantrel {

double flooredRemainder(double x, double y)
{
    // fmod keeps the sign of x: for -1 and 4.2 it gives -1, which becomes 3.2.
    double remainder = std::fmod(x, y);
    if (remainder < 0)
        remainder += y;
    return remainder;
}

bool isMoving(ZidoreMood mood)
{
    return mood == ZidoreMood::alive || mood == ZidoreMood::dancing;
}

double zidoreClock()
{
    // The reference date is 978,307,200 s after the Unix epoch.
    return static_cast<double>(g_get_real_time()) / 1e6 - 978307200.0;
}

ZidorePose ZidorePose::at(ZidoreMood mood, double t, double size, ZidoreLook look, bool blink)
{
    ZidorePose pose;
    pose.look = look;
    pose.eyesShut = blink;
    switch (mood) {
    case ZidoreMood::still:
        break;
    case ZidoreMood::alive:
        pose.tilt = 2.5 * std::sin(0.8 * t);
        pose.verticalOffset = 0.035 * size * std::sin(1.6 * t);
        // Alive keeps only the vertical part of the caller's look and replaces the caller's blink.
        pose.look = { 0.6 * std::sin(0.45 * t), look.height };
        pose.eyesShut = flooredRemainder(t, 4.2) < 0.13;
        break;
    case ZidoreMood::dancing: {
        double w = 2 * std::numbers::pi * t / 0.9;
        // k is 0 on the ground and 1 at the top of a hop, once every 0.9 s. The sixth power below
        // keeps the squash close to the landing, where the figure is 0.93 high and 1.07 wide.
        double k = std::abs(std::sin(w / 2));
        pose.verticalScale = 1 - 0.07 * std::pow(1 - k, 6);
        pose.horizontalScale = 2 - pose.verticalScale;
        pose.tilt = 9 * std::sin(w / 4);
        pose.verticalOffset = -0.12 * size * k;
        pose.look = { 0.8 * std::sin(w / 4), 0.2 };
        pose.eyesShut = flooredRemainder(t, 3.6) < 0.12;
        pose.hop = 0.12 * k;
        break;
    }
    case ZidoreMood::sleeping:
        pose.verticalScale = 0.9;
        pose.horizontalScale = 1.05;
        pose.tilt = -14;
        pose.verticalOffset = 0.05 * size;
        pose.sleeping = true;
        break;
    }
    pose.breath = pose.sleeping ? 0 : 0.02 * size * std::sin(2.1 * t);
    // The shadow narrows with height, from 0.6 of the size on the ground to 0.456 at the top of a
    // hop.
    pose.shadowWidth = size * (0.6 - 1.2 * pose.hop);
    return pose;
}

}
