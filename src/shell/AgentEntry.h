// Connects the command bar's question entry ("? …") to the agent engine.
#pragma once

namespace vantrel {

void installAgentEntry();

}
