// The stylesheet of the window's overlays and screens (resources/css/
// overlays.css): toasts, the Logbook question, the Dropzone drawer, the agent
// cursor and the terms gate. Installed for the default display after the
// window's own.
#pragma once

namespace vantrel {

// Loads it once; later calls do nothing. Returns whether it was loaded.
bool installOverlayStylesheet();

}
