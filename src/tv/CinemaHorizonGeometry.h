// The measures of the cinema horizon, a sun rising over a sea at dusk: where
// the horizon line lies, how large the sun is and how far up it shows, where
// the light sweep stands, and the shimmering strokes of its reflection on
// the water. Plain numbers from the view's size and inputs, so the picture's
// rules test without a display.
#pragma once

#include <vector>

namespace vantrel {

// One stroke of the sun's reflection: a rounded bar at (x, y), `length` wide
// and `thickness` high, in the reflection colour at `opacity`.
struct HorizonStroke {
    double x = 0;
    double y = 0;
    double length = 0;
    double thickness = 0;
    double opacity = 0;
};

struct CinemaHorizonGeometry {
    // At most this many reflection strokes.
    static constexpr int maximumStrokes = 16;
    // The reflection layer redraws at most this often (seconds).
    static constexpr double frameInterval = 1.0 / 30;
    // The tilt of the light sweep, clockwise (18 degrees).
    static constexpr double sweepAngle = 3.14159265358979323846 / 10;
    // Seconds from 1970-01-01 to the reference date 2001-01-01 00:00 UTC,
    // from which the reflections' time is counted.
    static constexpr double referenceDate = 978307200;

    double width = 0;
    double height = 0;

    // The horizon line, 60 % down the view.
    double horizonY() const { return 0.6 * height; }
    // The sun's radius: 0.16 × the smaller side.
    double sunRadius() const;
    // The sun's centre, under the horizon at sun 0 and on it at sun 1.
    double sunCenterY(double sun) const;
    // How much of the disc stands above the horizon line (0: none).
    double sunVisibleHeight(double sun) const;
    // The glow's opacity at its centre.
    static double glowOpacity(double sun) { return 0.55 * sun; }
    // Whether the light sweep is drawn at all.
    static bool hasSweep(double shine) { return shine >= 0; }
    // The sweep's horizontal shift from the centred position.
    double sweepOffset(double shine) const { return (2 * shine - 1) * width; }
    double sweepWidth() const { return 0.3 * width; }

    // The strokes at time `time` (seconds; 0 gives their resting shape),
    // top to bottom, stopping at the first that reaches the bottom edge.
    std::vector<HorizonStroke> reflections(double sun, double time) const;
};

}
