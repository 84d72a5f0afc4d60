// How the views should animate a change of the browser state. The state
// itself always changes at once; this is only a hint carried to the views.
#pragma once

namespace vantrel {

struct Animation {
    enum class Curve { spring, easeInOut };

    Curve curve { Curve::spring };
    // A spring's response in seconds, or an ease-in-out's duration.
    double response { 0 };
    // A spring's damping fraction; unused for ease-in-out.
    double dampingFraction { 0 };

    static constexpr Animation spring(double response, double dampingFraction)
    {
        return Animation { Curve::spring, response, dampingFraction };
    }
    static constexpr Animation easeInOut(double duration) { return Animation { Curve::easeInOut, duration, 0 }; }

    friend constexpr bool operator==(const Animation&, const Animation&) = default;
};

}
