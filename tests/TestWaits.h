// Waits that hold on a busy machine, beside TestSupport.h's runUntil.
//
// runFor runs the main loop for a fixed time that no load stretches: a busy
// machine may not even have run the timers due within it. It only lets
// frames draw or events arrive before something that waits on its own
// condition. A check that something happens waits with runUntil; a check
// that something does not happen waits with runPast.
#pragma once

namespace vantrel::test {

// Runs the main loop until a timer of `seconds`, started now at the default
// priority, has fired. GLib fires due timers of one priority together, and
// work posted to the main queue before them, so every such timer due before
// it (a debounced save, a cancelled timeout that should stay silent) has
// fired too, however loaded the machine: the check of an absence that
// follows holds for that whole time. Returns false only when the main loop
// did not get there within the scaled limit.
[[nodiscard]] bool runPast(double seconds);

}
