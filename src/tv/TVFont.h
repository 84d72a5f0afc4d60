// The font rule of the TV views: from 17 points up the display face of the
// weight, below it the interface face, a regular weight raised to medium
// so that small texts stay legible from a sofa.
#pragma once

#include "design/Typography.h"

#include <string>

namespace vantrel {

// The face name for a text of `size` points in `weight`.
std::string tvFont(double size, FontWeight weight);

}
