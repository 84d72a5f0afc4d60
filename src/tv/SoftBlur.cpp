/*
 * Approximates a Gaussian blur with three box blurs whose radii come from sigma. blurPremultiplied
 * runs each radius along the rows into a scratch picture and then down the columns back into the
 * caller's, so no pass reads samples it has already overwritten.
 */
#include "tv/SoftBlur.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantrel {

namespace {

// One pass of a box blur of `radius` along the rows (or the columns) of a
// premultiplied 4-byte picture; outside the picture is transparent.
void boxBlurPass(const std::vector<uint8_t>& from, std::vector<uint8_t>& to, int width, int height, int stride, int radius, bool rows)
{
    int lines = rows ? height : width;
    int length = rows ? width : height;
    size_t step = rows ? 4 : static_cast<size_t>(stride);
    int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        size_t start = rows ? static_cast<size_t>(line) * static_cast<size_t>(stride) : static_cast<size_t>(line) * 4;
        for (int channel = 0; channel < 4; ++channel) {
            auto at = [&](int i) { return start + static_cast<size_t>(i) * step + static_cast<size_t>(channel); };
            // The sum slides along the line, gaining one sample and losing one per step, so the
            // cost of a pixel does not grow with the radius.
            int sum = 0;
            for (int i = 0; i <= std::min(radius, length - 1); ++i)
                sum += from[at(i)];
            for (int i = 0; i < length; ++i) {
                // The divisor stays the full window near an edge, which fades the picture towards
                // transparent there; half a window is added to round to nearest.
                to[at(i)] = static_cast<uint8_t>((sum + window / 2) / window);
                if (i + radius + 1 < length)
                    sum += from[at(i + radius + 1)];
                if (i - radius >= 0)
                    sum -= from[at(i - radius)];
            }
        }
    }
}

// The three box sizes whose succession is close to a Gaussian blur of
// deviation `sigma`.
std::array<int, 3> gaussianBoxRadii(double sigma)
{
    constexpr int passes = 3;
    double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = static_cast<int>(std::floor(ideal));
    // A box needs an odd width to have a centre pixel.
    if (lower % 2 == 0)
        --lower;
    int upper = lower + 2;
    // For sigma 2, ideal is about 4.12, so lower is 3 and upper 5; this gives 1.5, rounded to 2,
    // and the radii are 1, 1 and 2.
    double lowerCount = (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4.0 * lower - 4);
    int count = static_cast<int>(std::lround(lowerCount));
    std::array<int, 3> radii {};
    for (int i = 0; i < passes; ++i)
        radii[static_cast<size_t>(i)] = ((i < count ? lower : upper) - 1) / 2;
    return radii;
}

}

void blurPremultiplied(std::vector<uint8_t>& pixels, int width, int height, int stride, double sigma)
{
    // Written as a negation so that a NaN sigma also leaves the picture as it is.
    if (width <= 0 || height <= 0 || !(sigma > 0))
        return;
    std::vector<uint8_t> scratch(pixels.size());
    for (int radius : gaussianBoxRadii(sigma)) {
        boxBlurPass(pixels, scratch, width, height, stride, radius, true);
        boxBlurPass(scratch, pixels, width, height, stride, radius, false);
    }
}

}
