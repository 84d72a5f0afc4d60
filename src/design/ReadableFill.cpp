#include "design/ReadableFill.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

double relativeLuminance(const Color& color)
{
    auto linear = [](double channel) {
        channel = std::clamp(channel, 0.0, 1.0);
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b);
}

double contrastRatio(const Color& first, const Color& second)
{
    double one = relativeLuminance(first);
    double other = relativeLuminance(second);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

Color darkenedBehind(const Color& fill, const Color& text, double ratio)
{
    auto scaled = [&](double factor) { return Color { fill.r * factor, fill.g * factor, fill.b * factor, 1 }; };
    if (contrastRatio(text, scaled(1)) >= ratio)
        return scaled(1);
    // The luminance falls steadily with the factor: the interval is halved
    // towards the lightest shade that reads. The shade is then written as
    // "#RRGGBB", which truncates: it only gets darker.
    double readable = 0;
    double unreadable = 1;
    for (int step = 0; step < 24; ++step) {
        double middle = (readable + unreadable) / 2;
        if (contrastRatio(text, scaled(middle)) >= ratio)
            readable = middle;
        else
            unreadable = middle;
    }
    return scaled(readable);
}

Color readableOn(const Color& text, const Color& background, double ratio)
{
    Color opaque { text.r, text.g, text.b, 1 };
    if (contrastRatio(opaque, background) >= ratio)
        return opaque;
    // Black and white read equally well on a luminance of about 0.18: above
    // it the text goes darker, below it lighter.
    bool light = relativeLuminance(background) > 0.18;
    auto shade = [&](double amount) {
        return light ? Color { text.r * (1 - amount), text.g * (1 - amount), text.b * (1 - amount), 1 } : opaque.blended(Color { 1, 1, 1, 1 }, amount);
    };
    // Measured as it will be written ("#RRGGBB" truncates each component).
    auto reads = [&](double amount) { return contrastRatio(Color::fromHex(shade(amount).hexString()), background) >= ratio; };
    double unreadable = 0;
    double readable = 1;
    for (int step = 0; step < 24; ++step) {
        double middle = (readable + unreadable) / 2;
        if (reads(middle))
            readable = middle;
        else
            unreadable = middle;
    }
    return shade(readable);
}

}
