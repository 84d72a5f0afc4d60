/*
 * Supplies the nine colours and nine moving points of the gradient mesh, matched by index, row by
 * row.
 */
#include "onboarding/Aurora.h"

#include <cmath>

namespace vantrel {

const std::array<Color, 9>& auroraPalette()
{
    static const std::array<Color, 9> palette {
        Color::fromHex("#EEF1FC"), Color::fromHex("#4060CD"), Color::fromHex("#3448B8"),
        Color::fromHex("#9AB1E5"), Color::fromHex("#3D55D6"), Color::fromHex("#C9D3F6"),
        Color::fromHex("#E05A80"), Color::fromHex("#EB6371"), Color::fromHex("#F8CB72"),
    };
    return palette;
}

std::array<VnPoint, 9> auroraMeshPoints(double phase)
{
    // An infinite or NaN phase becomes 0, since its sine would put NaN into the points.
    float p = std::isfinite(phase) ? static_cast<float>(phase) : 0.0f;
    // Swings within 0.5 ± amplitude, so the centre's 0.26 keeps it between 0.24 and 0.76.
    auto wave = [p](float amplitude, float rate, float offset) { return 0.5f + amplitude * std::sin(rate * p + offset); };
    return { {
        { 0, 0 },
        { wave(0.2f, 0.9f, 0), 0 },
        { 1, 0 },
        { 0, wave(0.2f, 0.7f, 1) },
        { wave(0.26f, 1.1f, 2), wave(0.26f, 0.8f, 3) },
        { 1, wave(0.2f, 0.6f, 4) },
        { 0, 1 },
        { wave(0.2f, 0.75f, 5), 1 },
        { 1, 1 },
    } };
}

}
