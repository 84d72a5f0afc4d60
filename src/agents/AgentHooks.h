// What the agents ask of subsystems that join the program later. A hook
// that is not installed does nothing: no text is spoken until spoken
// answers exist.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vantrel {
class BrowserStore;
class BrowserTab;
}

namespace vantrel::AgentHooks {

// Reads an answer aloud, replacing any speech in progress.
inline std::function<void(const std::string& text)> speak;

// Starts the synthesis of a research thread: its web sub-tabs are read and a
// model's summary becomes the thread's answer. Installed with the agents.
inline std::function<void(const std::shared_ptr<BrowserTab>& thread, BrowserStore& store)> threadSynthesis;

}
