// SIGTERM, SIGINT and SIGHUP as an event of the main loop, which then quits
// the program cleanly. GLib's own signal watch hands a signal to its worker
// thread, which then wakes the main loop: on a machine whose every core is
// busy that thread waits for a processor while the main loop starts its next
// turn, and a turn of the start-up (a window's first frame) can take seconds
// there. Here the handler itself makes a pipe readable, so the main loop
// takes the signal when the turn it is in ends, before any other work.
#pragma once

#include <functional>

namespace vantrel::QuitSignals {

// Calls `quit` on the main loop at each of these signals; replaces an
// earlier watch.
void watch(std::function<void()> quit);

// The signals end the process again as they do by default.
void stopWatching();

// Whether a signal has come that the main loop has not taken yet: a long
// step of the start-up asks before it begins, and leaves the main loop to
// take the quit first.
bool pending();

}
