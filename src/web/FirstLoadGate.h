// Holds the page loads of the first moments of a run (restored tabs, the
// start address, the first typed address) until the rule lists that must be
// on every view are in place: the shield's own lists and the blocking lists
// of the enabled extensions that WebKit's store already holds. A tab loaded
// at start never sends a request its rules would have stopped; the window
// answers meanwhile. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace vantrel::FirstLoadGate {

// The longest the loads wait, in seconds: only a safety net for a store
// that never answers. A store-size blocker's lists (250,000 rules) take
// 0.3 s on a calm machine and up to 6 s on one busy building or indexing;
// the holders let go as soon as their lists are in place, and a list that
// has to be compiled afresh never holds the loads.
inline constexpr double defaultBound = 20.0;

// Closes the gate for `holder` until release(holder) or until `bound`
// seconds pass, whichever comes first.
void hold(const std::string& holder, double bound = defaultBound);
void release(const std::string& holder);
bool isOpen();
// Runs `load` now when the gate is open, else once it opens.
void whenOpen(std::function<void()> load);

}
