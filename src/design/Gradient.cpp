/*
 * Builds, samples and prints colour stops. Sampling relies on the stops standing in ascending
 * order of location, since it takes the first stop at or past the wanted point; the evenly spaced
 * builder produces them that way.
 */
#include "design/Gradient.h"

#include <cmath>
#include <numbers>

namespace vantrel {

LinearGradient LinearGradient::evenlySpaced(const std::vector<Color>& colors, UnitPoint start, UnitPoint end)
{
    LinearGradient gradient { {}, start, end };
    for (size_t i = 0; i < colors.size(); ++i) {
        // Three colours land at 0, 0.5 and 1; a lone colour takes 0, as the division would be 0 /
        // 0.
        double location = colors.size() == 1 ? 0 : static_cast<double>(i) / static_cast<double>(colors.size() - 1);
        gradient.stops.push_back({ colors[i], location });
    }
    return gradient;
}

Color LinearGradient::colorAt(double location) const
{
    if (stops.empty())
        return Color { 0, 0, 0, 0 };
    if (location <= stops.front().location)
        return stops.front().color;
    for (size_t i = 1; i < stops.size(); ++i) {
        const auto& before = stops[i - 1];
        const auto& after = stops[i];
        if (location <= after.location) {
            double span = after.location - before.location;
            // Stops at 0.2 and 0.6 sampled at 0.3 give t = 0.25.
            double t = span <= 0 ? 1 : (location - before.location) / span;
            Color mixed = before.color.blended(after.color, t);
            mixed.a = before.color.a + t * (after.color.a - before.color.a);
            return mixed;
        }
    }
    return stops.back().color;
}

std::string LinearGradient::css() const
{
    // CSS angles run clockwise from "to top"; the unit points use y downwards.
    double dx = end.x - start.x;
    double dy = end.y - start.y;
    std::string direction;
    // The corner keyword follows the box's shape, which a fixed 135deg would not. Other slants go
    // through atan2: from bottom to top, dx = 0 and dy = -1 give 0deg, the upward direction in
    // CSS.
    if (start == UnitPoint::topLeading() && end == UnitPoint::bottomTrailing())
        direction = "to bottom right";
    else if (dx == 0 && dy > 0)
        direction = "to bottom";
    else if (dx > 0 && dy == 0)
        direction = "to right";
    else
        direction = cssNumber(std::atan2(dx, -dy) * 180 / std::numbers::pi) + "deg";
    std::string text = "linear-gradient(" + direction;
    for (const auto& stop : stops)
        text += ", " + stop.color.css() + " " + cssNumber(stop.location * 100) + "%";
    return text + ")";
}

}
