// What the page tools' views share of the look: their stylesheet and the
// accent colour they draw with.
#pragma once

#include "design/Color.h"

#include <string>

namespace vantrel {

// Loads resources/css/pagetools.css once.
bool installPageToolsStylesheet();

// The user's accent as one colour: a hex accent as it is, the system accent
// as the program's coral.
Color accentColor(const std::string& accent);
Color accentColor();

}
