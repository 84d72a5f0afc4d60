#include "tv/TVIntroLayout.h"

#include <algorithm>

namespace vantrel {

TVIntroLayout TVIntroLayout::make(double width, double height)
{
    TVIntroLayout layout;
    layout.width = std::max(0.0, width);
    layout.height = std::max(0.0, height);
    layout.bandHeight = std::min(layout.width / cinemaRatio, layout.height);
    layout.typeScale = std::min(layout.height / 700, 1.4);
    layout.wordmarkSize = 58 * layout.typeScale;
    layout.wordmarkBottom = (layout.height - layout.bandHeight) / 2 + wordmarkLift * layout.typeScale;
    return layout;
}

double TVIntroLayout::visibleHeight(double open, double full) const
{
    // The band moves from the slit to its full height as it opens (never
    // under the slit), then to the whole view.
    double band = std::max(slitHeight + (std::max(bandHeight, slitHeight) - slitHeight) * open, slitHeight);
    return band + (height - band) * std::clamp(full, 0.0, 1.0);
}

double TVIntroLayout::slitWidth(double open) const
{
    return width * std::clamp(open, 0.0, 1.0);
}

double TVIntroLayout::slitOpacity(double open)
{
    return 1 - std::clamp(open, 0.0, 1.0);
}

}
