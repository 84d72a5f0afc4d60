// Installs the window's overlays in their WindowSlots places: the toast
// stack, the Logbook question, the Dropzone drawer and the agent cursor, each
// over the shared library stores.
#pragma once

namespace vantrel {

// Call once at start, before the first window.
void installOverlayViews();

}
