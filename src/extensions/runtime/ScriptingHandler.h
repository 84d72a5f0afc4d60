// chrome.scripting (and the older tabs.executeScript and tabs.insertCSS):
// scripts and styles the extension puts into a tab it may reach, from its
// files or its own code, in its world or the page's.
#pragma once

#include "extensions/runtime/NamespaceHandler.h"

namespace vantrel {

class ScriptingHandler final : public NamespaceHandler {
public:
    using NamespaceHandler::NamespaceHandler;

    std::string name() const override { return "scripting"; }
    std::vector<Row> functions() override;
    std::optional<Error> admit(const ExtensionCall& call) override;

private:
    void inject(const ExtensionCall& call, Reply reply);
};

}
