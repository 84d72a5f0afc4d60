// Timestamps of the start-up steps, from the process's start to the first
// page's load, and of the quit's steps to the process's exit, written to the standard error when VANTREL_STARTUP_TRACE is
// set (to anything but "0"), and the main loop's stalls while the program
// runs. Off by default: then a mark costs one test.
#pragma once

#include <string_view>

namespace vantrel::StartupTrace {

bool enabled();

// Writes "vantrel-startup <milliseconds since the process started> <step>".
void mark(std::string_view step);

// The same, only the first time this step is named.
void markOnce(std::string_view step);

// While tracing, watches the main loop for the rest of the run: each time
// it was kept from its turn for 50 ms or more, writes "vantrel-stall <ms
// since the process started> <ms the loop was held> <ms of them the main
// thread worked>". Benchmarks read it on the running program; does nothing
// when tracing is off.
void watchMainLoop();

}
