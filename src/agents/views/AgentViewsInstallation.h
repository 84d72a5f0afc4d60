// Puts the agents into the program: their panel in the window's slot, the
// mascot in the sidebar footer, the summary and organise commands, the
// footer's summary tool, the organise button, the quick-action runner the
// page menu uses, the engine's hidden research browser and the thread
// synthesis hook of the thread page.
#pragma once

namespace vantrel {

class AgentEngine;

void installAgentViews();
// The same over another engine (tests).
void installAgentViews(AgentEngine& engine);
bool installAgentsStylesheet();

}
