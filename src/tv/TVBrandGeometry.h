// The measures of the TV mode's two brand marks: the emblem card and the
// "vantrel cinéma" wordmark. Everything follows from one number (the card's
// width, the wordmark's font size), so the rules test without a display.
#pragma once

namespace vantrel {

struct CinemaMarkGeometry {
    // The outline drawn inside the card's edge.
    static constexpr double strokeWidth = 0.8;
    static constexpr double strokeOpacity = 0.25;
    static constexpr double shadowOpacity = 0.35;

    double width = 0;

    // The cinema ratio made a quarter taller.
    double height() const { return width / 2.39 * 1.25; }
    double cornerRadius() const { return 0.14 * width; }
    double shadowBlur() const { return 0.12 * width; }
    double shadowOffset() const { return 0.04 * width; }
};

struct TVWordmarkGeometry {
    static constexpr double shadowOpacity = 0.35;
    static constexpr double shadowBlur = 12;
    static constexpr double shadowOffset = 4;

    double size = 0;

    // The space between "vantrel" and "cinéma".
    double spacing() const { return 0.22 * size; }
    // The letter tracking of each word (negative: tighter).
    double nameTracking() const { return -0.02 * size; }
    double cinemaTracking() const { return -0.01 * size; }
};

}
