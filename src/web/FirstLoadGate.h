// Holds the page loads of the first moments of a run until the rule lists
// that must be on every view are in place (an extension's blocking lists
// taken from WebKit's store), for a bounded time: a tab restored at start
// never sends a request its rules would have stopped. Main thread only.
#pragma once

#include <functional>
#include <string>

namespace vantrel::FirstLoadGate {

// The longest the loads wait, in seconds. A store-size blocker's lists
// (300,000 rules) are taken from WebKit's store in about 0.3 s on a busy
// eight-core machine; past the bound (a list that must be compiled again)
// pages load unblocked.
inline constexpr double defaultBound = 0.4;

// Closes the gate for `holder` until release(holder) or until `bound`
// seconds pass, whichever comes first.
void hold(const std::string& holder, double bound = defaultBound);
void release(const std::string& holder);
bool isOpen();
// Runs `load` now when the gate is open, else once it opens.
void whenOpen(std::function<void()> load);

}
