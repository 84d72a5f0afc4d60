// A linear gradient as the design system describes it: colour stops and two
// unit points (0,0 is the top-leading corner, 1,1 the bottom-trailing one).
// Views draw it with GSK or turn it into a CSS background.
#pragma once

#include "design/Color.h"

#include <string>
#include <vector>

namespace vantrel {

struct UnitPoint {
    double x = 0;
    double y = 0;

    static constexpr UnitPoint topLeading() { return { 0, 0 }; }
    static constexpr UnitPoint top() { return { 0.5, 0 }; }
    static constexpr UnitPoint center() { return { 0.5, 0.5 }; }
    static constexpr UnitPoint bottom() { return { 0.5, 1 }; }
    static constexpr UnitPoint bottomTrailing() { return { 1, 1 }; }
    static constexpr UnitPoint leading() { return { 0, 0.5 }; }
    static constexpr UnitPoint trailing() { return { 1, 0.5 }; }

    friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
};

struct GradientStop {
    Color color;
    double location = 0;

    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

struct LinearGradient {
    std::vector<GradientStop> stops;
    UnitPoint start;
    UnitPoint end;

    // Colours spread evenly from 0 to 1, as a plain list of colours is.
    static LinearGradient evenlySpaced(const std::vector<Color>& colors, UnitPoint start, UnitPoint end);

    // The colour at `location` between the stops.
    Color colorAt(double location) const;

    // A CSS "linear-gradient(...)" image with the same direction.
    std::string css() const;

    friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};

}
