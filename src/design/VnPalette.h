// The brand colours shared by many views, the accent gradient of prominent
// controls and the night gradient of the update screens.
#pragma once

#include "design/Color.h"
#include "design/Gradient.h"

#include <string>
#include <vector>

namespace vantrel {

struct VnPalette {
    // Each is read from its hex text once, on first use.
    static const Color& coral(); // #EB6371
    static const Color& rose(); // #E05A80
    static const Color& indigo(); // #4060CD

    // The gradient ramps of the globe's halves, made once on first use:
    // cool (indigo to sand) for the upper half, warm (gold to rose) for
    // the lower one.
    static const std::vector<GradientStop>& coolRamp();
    static const std::vector<GradientStop>& warmRamp();
};

// The user's accent as a gradient from the top-leading to the bottom-trailing
// corner: a hex accent fades from 78 % opacity to full; "system", or any text
// not beginning with "#", gives #F28A5C → coral → rose.
LinearGradient accentGradient(const std::string& accent);
// The same for the shared settings store's current accent. Views that draw it
// also connect to SettingsStore::accent's changed() to redraw.
LinearGradient accentGradient();

// #232B6B → #141A3C (55 %) → #0A0E24, top to bottom.
LinearGradient nightGradient();

}
