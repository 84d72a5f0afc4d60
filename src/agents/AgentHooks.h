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

// Starts a synthesis of a research thread's pages and returns at once; at its
// end the engine writes the thread tab's threadAnswer (the text, or
// "Synthèse impossible."). The engine holds the tab weakly: a thread closed
// meanwhile gets nothing. Each call is one more run; the last to end wins.
// Until the research engine installs it the thread page offers no synthesis.
inline std::function<void(const std::shared_ptr<BrowserTab>& thread, BrowserStore& store)> threadSynthesis;

}
