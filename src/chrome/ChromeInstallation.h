// Puts the top bar, the colour workshop and the space editor in their places
// of the browser window, and loads their stylesheet. Called once at start.
#pragma once

namespace vantrel {

void installWindowChrome();
bool installChromeStylesheet();

}
