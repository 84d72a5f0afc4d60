// The rounded surface behind a chrome control, whose strength follows the
// control's state: nothing at rest, a faint fill under the pointer, a framed
// fill for fields, and a bright raised fill when selected.
#pragma once

#include "design/AnimatedValue.h"
#include "design/DecoratedBin.h"

namespace vantrel {

enum class ChromeLevel { none, hover, field, selected };

// White fill, white border and black shadow opacities of a level.
struct ChromeSurfaceStyle {
    double fill = 0;
    double border = 0;
    double shadow = 0;

    static ChromeSurfaceStyle of(ChromeLevel level, bool dark);
    ChromeSurfaceStyle mixed(const ChromeSurfaceStyle& other, double fraction) const;

    friend bool operator==(const ChromeSurfaceStyle&, const ChromeSurfaceStyle&) = default;
};

class ChromeSurface : public DecoratedBin {
public:
    ChromeSurface(ChromeLevel level, double radius);

    ChromeLevel level() const { return m_level; }
    // Changes the level; with a curve the fill, border and shadow move there
    // together.
    void setLevel(ChromeLevel level, const AnimationCurve& curve = Immediate {});
    void setRadius(double radius);

    // The style drawn now, for the scheme the surface sits in.
    ChromeSurfaceStyle currentStyle() const;

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;

private:
    ChromeLevel m_level;
    ChromeLevel m_previousLevel;
    double m_radius;
    AnimatedValue m_progress { *this, 1 };
};

}
