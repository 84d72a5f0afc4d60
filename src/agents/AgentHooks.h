// What the agents ask of subsystems that join the program later. A hook
// that is not installed does nothing: no text is spoken until spoken
// answers exist.
#pragma once

#include <functional>
#include <string>

namespace vantrel::AgentHooks {

// Reads an answer aloud, replacing any speech in progress.
inline std::function<void(const std::string& text)> speak;

}
