// A card of blurred glass around its content: the thinnest material over a
// white wash of the given opacity, in a rounded shape, with a light border
// that fades from top to bottom. A card that floats over the window's
// content (a page, most of all) is made of real frosted glass instead: what
// lies behind it, blurred, under a denser frost, so that its own text reads
// and the page's does not.
#pragma once

#include "design/BackdropBlur.h"
#include "design/Color.h"
#include "design/DecoratedBin.h"

namespace vantrel {

class GlassCard : public DecoratedBin {
public:
    GlassCard(double radius, double opacity);

    void setRadius(double radius);
    void setOpacity(double opacity);
    // Whether the card floats over the window's content.
    void setFloating(bool floating);
    bool floating() const { return m_floating; }

    // The frost over the blurred content behind a floating card, and the
    // tint that stands for it where nothing can be blurred.
    static Color frostColor(bool dark);
    static Color denseColor(bool dark);

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;
    void drawInFront(GtkSnapshot* snapshot, double width, double height) override;

private:
    double m_radius;
    double m_opacity;
    bool m_floating { false };
    BackdropBlur m_backdrop { *this };
};

}
