// A card of blurred glass around its content: the thinnest material over a
// white wash of the given opacity, in a rounded shape, with a light border
// that fades from top to bottom.
#pragma once

#include "design/DecoratedBin.h"

namespace vantrel {

class GlassCard : public DecoratedBin {
public:
    GlassCard(double radius, double opacity);

    void setRadius(double radius);
    void setOpacity(double opacity);

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;
    void drawInFront(GtkSnapshot* snapshot, double width, double height) override;

private:
    double m_radius;
    double m_opacity;
};

}
