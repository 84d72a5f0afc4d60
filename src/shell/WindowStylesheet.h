// The browser window's stylesheet (resources/css/window.css), installed for
// the default display after the design system's.
#pragma once

namespace vantrel {

// Loads it once; later calls do nothing. Returns whether it was loaded.
bool installWindowStylesheet();

}
