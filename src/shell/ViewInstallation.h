// Puts the views of the subsystems that live outside the shell (internal
// pages, sidebar) into the window's slots and the TV mode behind its entry
// points, once, at start-up.
#pragma once

namespace vantrel {

class TVManager;

void installSubsystemViews();

// The menu command "cinema" (and its shortcut) and the sidebar footer's tool
// open the TV mode of `manager`.
void installTVEntryPoints(TVManager& manager);

}
