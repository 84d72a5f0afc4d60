// The agents' quick actions on the active page, as the rest of the program
// asks for them. The agents install the runner when they join the program;
// until then nothing offers a quick action (the page's context menu leaves
// out "Expliquer avec Ivra").
#pragma once

#include <functional>

namespace vantrel {

class BrowserStore;

enum class QuickAction { summary, keyPoints, simplify, translate };

namespace QuickActions {

// Opens the agent panel and runs the action on the store's active page.
// Does nothing while AI is switched off in the settings.
inline std::function<void(QuickAction action, BrowserStore& store)> run;

}

}
