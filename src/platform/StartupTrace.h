// Timestamps of the start-up steps, from the process's start to the first
// page's load, written to the standard error when VANTREL_STARTUP_TRACE is
// set (to anything but "0"). Off by default: then a mark costs one test.
#pragma once

#include <string_view>

namespace vantrel::StartupTrace {

bool enabled();

// Writes "vantrel-startup <milliseconds since the process started> <step>".
void mark(std::string_view step);

// The same, only the first time this step is named.
void markOnce(std::string_view step);

}
