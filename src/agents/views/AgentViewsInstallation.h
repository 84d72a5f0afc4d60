// Puts the agents into the program: their panel in the window's slot, the
// mascot in the sidebar footer, the summary and organise commands, the
// footer's summary tool, the organise button, the quick-action runner the
// page menu uses, the engine's hidden research browser and the thread
// synthesis hook of the thread page; answers read aloud and the local
// engine's "ready" toast.
#pragma once

#include "browser/Toast.h"

#include <string>

namespace vantrel {

class AgentEngine;

void installAgentViews();
// The same over another engine (tests).
void installAgentViews(AgentEngine& engine);
bool installAgentsStylesheet();

// "Narvés prêts": a pull made the model the agents' engine.
Toast modelReadyToast(const std::string& model);

}
