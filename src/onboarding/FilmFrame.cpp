/*
 * Turns a time and an area size into one frame's values by pure arithmetic. at() first replaces a
 * non-finite time and negative sizes by 0, then eases successive time windows into the phases a to
 * e, and derives sizes, opacities and flags from them. wordRise does the same for single words,
 * each with its own window.
 */
#include "onboarding/FilmFrame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel {

double FilmFrame::clamp(double x)
{
    // std::clamp would hand NaN back, as its comparisons with NaN are false; 0 / 0 from a zero
    // duration ends here too.
    if (std::isnan(x))
        return 0;
    return std::clamp(x, 0.0, 1.0);
}

double FilmFrame::progress(double t, double start, double duration)
{
    return clamp((t - start) / duration);
}

double FilmFrame::easeOut(double p)
{
    double rest = 1 - p;
    return 1 - rest * rest * rest;
}

double FilmFrame::easeInOut(double p)
{
    // The two halves meet at p = 0.5: 4 * 0.125 = 0.5 by this formula, 1 - 1 / 2 = 0.5 by the
    // other.
    if (p < 0.5)
        return 4 * p * p * p;
    double rest = 2 - 2 * p;
    return 1 - rest * rest * rest / 2;
}

double FilmFrame::wordRise(double t, int index)
{
    // Word 2 starts at 6.45 + 0.28 = 6.73 s and settles at 7.43 s.
    return easeOut(progress(t, 6.45 + 0.14 * index, 0.7));
}

std::vector<std::string> FilmFrame::words(const std::string& tagline)
{
    std::vector<std::string> result;
    size_t start = 0;
    while (start <= tagline.size()) {
        size_t space = tagline.find(' ', start);
        if (space == std::string::npos)
            space = tagline.size();
        if (space > start)
            result.push_back(tagline.substr(start, space - start));
        start = space + 1;
    }
    return result;
}

FilmFrame FilmFrame::at(double t, double width, double height)
{
    FilmFrame f;
    f.t = std::isfinite(t) ? t : 0;
    t = f.t;
    f.width = std::max(width, 0.0);
    f.height = std::max(height, 0.0);
    f.m = std::min(f.width, f.height);

    f.a = easeOut(progress(t, 0.45, 1.1));
    f.b = easeInOut(progress(t, 2.85, 1.15));
    f.c = easeInOut(progress(t, 4.05, 1.5));
    f.d = easeInOut(progress(t, 6.0, 0.7));
    f.e = easeOut(progress(t, 7.55, 0.6));

    f.card = f.m * 0.3 * (0.35 + 0.65 * f.a);
    double s = std::sin(2.3 * t);
    double baseWidth = f.card * (1 + 0.07 * s);
    double baseHeight = f.card * (1 - 0.07 * s + 0.06 * std::cos(1.7 * t));
    f.cardWidth = baseWidth + (f.width - baseWidth) * f.b;
    f.cardHeight = baseHeight + (f.height - baseHeight) * f.b;
    double k = std::min(f.cardWidth, f.cardHeight) / 2;
    // Goes from half the smaller side at b = 0, fully round ends, to 14 at b = 1.
    f.cornerRadius = k + f.b * (14 - k);
    f.cardBlur = f.card * 0.16 * (1 - f.b);
    f.tiltDegrees = 12 * std::sin(0.9 * t) * (1 - f.b);
    f.cardOpacity = std::min(1.6 * f.a, 1.0);
    // Both branches give 7.2 at t = 3, so the aurora slows down without a jump.
    f.auroraPhase = t < 3 ? 2.4 * t : 7.2 + 0.7 * (t - 3);
    f.glowOpacity = 0.55 * (1 - f.b);
    f.glowRadius = f.card * 0.6;
    f.glowScale = 1 + 0.08 * std::sin(3.1 * t);
    f.shadowOpacity = 0.5 * f.a * (1 - f.b);
    f.shadowRadius = f.card * 0.35;

    f.outlineSide = 0.34 * f.m;
    f.outlineScale = 1 + 0.12 * f.d;
    f.outlineBlur = 14 * f.d;
    f.outlineOpacity = f.c > 0 ? 1 - f.d : 0;

    f.wordSize = 0.066 * f.m;
    f.wordSpacing = 0.018 * f.m;
    f.taglineY = f.height / 2 - 0.02 * f.m;

    f.arrowY = f.height / 2 + 0.1 * f.m;
    f.arrowOpacity = f.e;
    f.arrowScale = 0.9 + 0.1 * f.e;
    // Clicks count from about 7.67 s, Return from about 7.87 s.
    f.arrowTakesClicks = f.e > 0.5;
    f.arrowTakesReturn = f.e > 0.9;

    f.skipVisible = t > 1.2 && t < 7.4;
    return f;
}

}
