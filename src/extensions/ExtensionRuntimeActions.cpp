// Whether each extension's action may be used in a tab, as the store shows
// it: action.enable and action.disable, the page rules and, for a version 3
// extension with page rules, off elsewhere.
#include "extensions/ExtensionRuntime.h"

#include "browser/BrowserStore.h"
#include "extensions/ExtensionRuntimeParts.h"
#include "extensions/runtime/ContentRulesHandler.h"
#include "extensions/runtime/ExtensionDispatch.h"

namespace vantrel {

bool ExtensionRuntime::actionEnabledIn(const std::string& id, const BrowserTab& tab) const
{
    Loaded* loaded = find(id);
    if (!loaded)
        return false;
    // Page rules may show it in the tab.
    auto* pageRules = m_dispatch ? m_dispatch->handler<ContentRulesHandler>() : nullptr;
    if (pageRules && pageRules->showsAction(*loaded, tab.id))
        return true;
    if (auto set = loaded->actionTabs.find(tab.id); set != loaded->actionTabs.end())
        return set->second;
    return loaded->actionEnabled;
}

void ExtensionRuntime::publishActionStates()
{
    auto active = tabSync().activeTab();
    std::set<std::string> off;
    for (const auto& [id, loaded] : m_loaded) {
        if (active ? !actionEnabledIn(id, *active) : !loaded->actionEnabled)
            off.insert(id);
    }
    extensions().actionsOff.set(std::move(off));
}

}
