#include "shell/AgentEntry.h"

#include "agents/AgentEngine.h"
#include "browser/BrowserStore.h"
#include "shell/CommandBarSuggestions.h"

namespace vantrel {

void installAgentEntry()
{
    // The question goes to the agents; the command bar has already opened
    // their panel, where the answer shows.
    setAgentAsker([](const std::string& question, BrowserStore& browser) { AgentEngine::shared().ask(question, browser); });
}

}
