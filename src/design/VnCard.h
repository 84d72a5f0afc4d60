// A card behind a row or a tile of the library pages: a faint rounded fill of
// the primary colour that grows stronger while the caller says it is hovered.
// The caller owns the hover state (and animates it when it wants to).
#pragma once

#include "design/DecoratedBin.h"

namespace vantrel {

class VnCard : public DecoratedBin {
public:
    static constexpr double cornerRadius = 16;
    static constexpr double borderOpacity = 0.06;

    explicit VnCard(bool hover = false);

    bool hover() const { return m_hover; }
    void setHover(bool hover);

    // The primary colour's opacity in the fill.
    static double fillOpacity(bool hover, bool dark);

protected:
    void drawBehind(GtkSnapshot* snapshot, double width, double height) override;

private:
    bool m_hover;
};

}
