#include "shell/AgentEntry.h"

#include "agents/AgentEngine.h"
#include "browser/BrowserStore.h"
#include "platform/Localize.h"
#include "shell/CommandBarSuggestions.h"
#include "shell/WindowSlots.h"

namespace vantrel {

void installAgentEntry()
{
    setAgentAsker([](const std::string& question, BrowserStore& browser) {
        AgentEngine::shared().ask(question, browser);
        // The agents act and answer, but until their panel is in the window
        // the answer has nowhere to show: say so rather than stay silent.
        if (!WindowSlots::agentPanel) {
            // No panel to open: the page keeps its whole width.
            browser.showAgents.set(false);
            browser.showToast(Toast {
                .icon = "sparkles",
                .title = L("Les Narvés sont au travail"),
                .subtitle = std::string(L("Leur panneau n'est pas encore disponible : les réponses ne s'affichent pas encore.")),
                .tint = "orange",
            });
        }
    });
}

}
