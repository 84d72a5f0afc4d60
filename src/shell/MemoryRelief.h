// What memory pressure empties besides the background tabs: the browser
// state asks through its hooks, and the shell, which sees every layer,
// installs them once at start. The web layer installs its own URL-cache
// emptier with the tab controllers.
#pragma once

namespace vantrel {

// The horizon pictures' cache, emptied when the pressure is critical.
void installMemoryReliefHooks();

}
