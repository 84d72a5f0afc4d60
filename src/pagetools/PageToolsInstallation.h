// Puts the page tools into the program at start: the Boost panel, the
// reader mode and Media Pin commands, the downloads button, flyer and panel,
// and the Media Pin window's view. Call once, before the first window.
#pragma once

namespace vantrel {

void installPageTools();

}
