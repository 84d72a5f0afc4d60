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

// Starts the synthesis of a research thread and returns at once: its web
// sub-tabs are read and a model's summary becomes the thread's answer (or
// "Synthèse impossible."). The tab is held weakly: a thread closed meanwhile
// gets nothing. Each call is one more run; the last to end wins. Installed
// with the agents; until then the thread page offers no synthesis.
inline std::function<void(const std::shared_ptr<BrowserTab>& thread, BrowserStore& store)> threadSynthesis;

}
