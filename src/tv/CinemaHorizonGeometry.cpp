/*
 * Derives the scene's measures from the view's size, the sun and the time, keeping no state
 * between calls, so equal inputs give equal strokes.
 */
#include "tv/CinemaHorizonGeometry.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

double CinemaHorizonGeometry::sunRadius() const
{
    return 0.16 * std::min(width, height);
}

double CinemaHorizonGeometry::sunCenterY(double sun) const
{
    // At sun 0 the centre lies 1.1 radii down, leaving the disc's top 0.1 radius under the line.
    return horizonY() + 1.1 * sunRadius() * (1 - sun);
}

double CinemaHorizonGeometry::sunVisibleHeight(double sun) const
{
    double top = sunCenterY(sun) - sunRadius();
    return std::max(0.0, horizonY() - top);
}

std::vector<HorizonStroke> CinemaHorizonGeometry::reflections(double sun, double time) const
{
    std::vector<HorizonStroke> strokes;
    const double r = sunRadius();
    for (int i = 0; i < maximumStrokes; ++i) {
        HorizonStroke stroke;
        // Spacing widens downwards: at height 400 the strokes start at 246 and 254.6, and the
        // ninth, at 404.4, ends the loop.
        stroke.y = horizonY() + 6 + 7 * i + 1.6 * i * i;
        if (stroke.y >= height)
            break;
        // The wave keeps each length between 0.4 and 1 of its full value; adding i puts neighbours
        // out of step.
        stroke.length = 2.2 * r * (1 - i / 22.0) * (0.7 + 0.3 * std::sin(1.4 * time + i));
        stroke.x = width / 2 - stroke.length / 2 + 8 * std::sin(0.9 * time + 1.7 * i);
        stroke.thickness = 2.5 + 0.25 * i;
        stroke.opacity = sun * (0.7 - 0.035 * i);
        strokes.push_back(stroke);
    }
    return strokes;
}

}
