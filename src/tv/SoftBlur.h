// A Gaussian blur of a premultiplied 4-byte picture in software, by three
// box passes each way; outside the picture counts as transparent. The TV
// views blur their large shadows and their name marks' shadows once into
// pictures they keep, rather than asking the renderer to blur on every frame
// (GTK's cairo renderer, used without a graphics card, blurs in software on
// each frame a shadow is drawn).
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel {

void blurPremultiplied(std::vector<uint8_t>& pixels, int width, int height, int stride, double sigma);

}
