// The floating panel of the library pages, the agent panel and the update
// screens: a large rounded pane of glass with a soft shadow, around its content.
#pragma once

#include "design/DecoratedBin.h"

namespace vantrel {

class VnPanel : public DecoratedBin {
public:
    static constexpr double cornerRadius = 22;

    VnPanel();

    // The white wash under the material and the shadow opacity, by scheme.
    static double washOpacity(bool dark) { return dark ? 0.04 : 0.22; }
    static double shadowOpacity(bool dark) { return dark ? 0.35 : 0.14; }

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;
    void drawInFront(GtkSnapshot* snapshot, double width, double height) override;
};

}
