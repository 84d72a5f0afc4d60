// chrome.declarativeNetRequest: an extension's static rulesets (switched on
// and off, single rules of them too), its dynamic rules (kept in
// "net-rules.json" of its data folder) and session rules. A change is
// answered once the new lists are on the views; the runtime builds them on
// NetRuleCompiler's worker and WebKit compiles them off the main thread.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class NetRulesHandler final : public NamespaceHandler {
public:
    explicit NetRulesHandler(ExtensionCore& core)
        : NamespaceHandler(core)
    {
    }

    std::string name() const override { return "declarativeNetRequest"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;
    // The rulesets its manifest switches on, and what it changed in earlier
    // runs.
    void extensionLoaded(Loaded& loaded) override;

private:
    void updateDynamicRules(const ExtensionCall& call, Reply reply);
    void updateSessionRules(const ExtensionCall& call, Reply reply);
    void updateRules(const ExtensionCall& call, bool dynamic, Reply reply);
    void getDynamicRules(const ExtensionCall& call, Reply reply);
    void getSessionRules(const ExtensionCall& call, Reply reply);
    void updateEnabledRulesets(const ExtensionCall& call, Reply reply);
    void getEnabledRulesets(const ExtensionCall& call, Reply reply);
    void updateStaticRules(const ExtensionCall& call, Reply reply);
    void getDisabledRuleIds(const ExtensionCall& call, Reply reply);
    void getAvailableStaticRuleCount(const ExtensionCall& call, Reply reply);
    void isRegexSupported(const ExtensionCall& call, Reply reply);

    void save(const Loaded& loaded);
    // The checked rules of each of `sets`, counted on the worker when no
    // build has counted them yet.
    void countStaticRules(Loaded& loaded, std::vector<std::string> sets, std::function<void(size_t total)> then);
};

}
