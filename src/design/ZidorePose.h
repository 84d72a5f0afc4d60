// The mascot's pose as a pure function of time and mood: how the figure is
// scaled, tilted and lifted, where its eyes look and whether they are shut,
// and the shadow under it. ZidoreView draws a pose; nothing here keeps
// state, so two mascots in the same mood move and blink together.
#pragma once

#include "design/BrandGeometry.h"

namespace vantrel {

enum class ZidoreMood { still, alive, dancing, sleeping };

// Where the eyes look: 1 across moves an eye by 0.04 of the size, 1 down by
// 0.03.
struct ZidoreLook {
    double width = 0;
    double height = 0;

    friend bool operator==(const ZidoreLook&, const ZidoreLook&) = default;
};

struct ZidorePose {
    double verticalScale = 1; // A
    double horizontalScale = 1; // C
    double tilt = 0; // B, degrees
    double verticalOffset = 0; // D, points (negative is up)
    ZidoreLook look;
    bool eyesShut = false;
    bool sleeping = false;
    // The ring's slow rise and fall, points.
    double breath = 0;
    // The hop's height as a fraction of the size (dancing only).
    double hop = 0;
    // The ground shadow's width, points.
    double shadowWidth = 0;

    // The pose at time `t` (seconds since 1 January 2001) for a figure of
    // `size` points.
    static ZidorePose at(ZidoreMood mood, double t, double size, ZidoreLook look, bool blink);
};

// The mascot's closed eye as a shape: a downward arc hanging from the top
// edge of its rectangle (a smiling, shut eye once stroked).
struct SleepyEye {
    VnPath path(const VnRect& rect) const { return sleepyEyePath(rect); }
};

// Whether the mood moves (alive, dancing) and so needs a clock.
bool isMoving(ZidoreMood mood);

// The clock of the moving moods: seconds since 1 January 2001, 00:00 UTC.
double zidoreClock();

// The floating-point remainder with the sign of y (x mod y ≥ 0 for y > 0).
double flooredRemainder(double x, double y);

}
